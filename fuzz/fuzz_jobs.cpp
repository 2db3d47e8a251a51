// Fuzzes whole jobs against a far end that misbehaves: each input is one job
// (a list read, a sync, a backup, a restore, a configuration read or write,
// a new password, a number added or deleted, the list erased, a firmware
// image written) on the cable or through the modem, with a fault script over
// the far end's answers and the configurator's writes. What the job promised
// is checked against the simulated key (see jobs_harness.h for the input's
// layout and the checks).

#include "fuzz_check.h"
#include "jobs_harness.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {
// The engine's debug lines would drown libFuzzer's own; warnings stay.
void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static int count = *argc;
    static QCoreApplication* app = new QCoreApplication(count, *argv);  // lives for the whole run
    (void)app;
    qInstallMessageHandler(quietDebug);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const jobfuzz::Verdict v = jobfuzz::run(data, size);
    require(v.ok(), qUtf8Printable(v.broken), v.detail);
    return 0;
}
