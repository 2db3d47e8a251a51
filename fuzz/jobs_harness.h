#pragma once
// Whole jobs against a far end that misbehaves: one input decodes into the
// transport (the cable, or the modem with the key joined), one job and a
// fault script; the job runs to its end on the fake clock against the
// simulator's models in-process, and what the job promised is checked
// against what the model of the key then holds. The fuzz target and the
// seeded run of the test suite both go through run().
//
// Input layout (a missing byte reads as 0):
//   byte 0     bit 0: through the modem; bit 1: the key starts with the demo
//              numbers and settings; bit 2: an old file stands where a
//              backup is written
//   byte 1     the job (modulo the number of jobs, see jobName)
//   byte 2     how many generated numbers the key holds more (modulo 44)
//   bytes 3-10 the job's own choices (the list a sync or restore wants, the
//              block written, the number added or deleted, the new
//              password, the firmware image's size and bytes)
//   then       up to kMaxFaults faults of 4 bytes: kind, index, a, b (see
//              FaultKind); indexes count from the job's start: the answers
//              that reach the configurator, its own writes, the key's
//              answers that confirm a change, its reads of the list.
//
// Checked for every input:
//   - the job ends within its bound of (fake) time;
//   - Done: what it read equals what the key holds (the list, the block, the
//     backup file's contents), or the key holds what it was to write (the
//     list of a sync or restore, the block, the password, the number added
//     or deleted, the erased list, the firmware image whole and its end
//     marker received);
//   - any other outcome: the backup file is untouched (or not created);
//   - a refusal of a new password, a block, an added number or an erase:
//     the key kept what it had;
//   - a far end whose only fault is a sound one (a list frame passed on in
//     two "+IPD" segments): the job is done (a number the key lacks is
//     refused its deletion);
//   - firmware: the job is followed by the command line's end (the modem's
//     tear-down and the goodbye), which ends within its bound too, and no
//     modem command goes to the bootloader.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace jobfuzz {

constexpr int kMaxFaults = 6;

struct Verdict {
    QString broken;   // the invariant broken; empty when every promise held
    QString detail;   // the decoded input, the job's end and the key's state
    bool ok() const { return broken.isEmpty(); }
};

// Decodes, runs and checks one input. Needs a QCoreApplication.
Verdict run(const std::uint8_t* data, std::size_t size);
inline Verdict run(const QByteArray& input)
{
    return run(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size()));
}

// The decoded input as text: transport, job, the key's start, the fault script.
QString describe(const std::uint8_t* data, std::size_t size);

}  // namespace jobfuzz
