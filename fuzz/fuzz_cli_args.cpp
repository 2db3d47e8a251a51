// Fuzzes the command line of gsm-key: each input is an argument list, the
// arguments separated by NUL bytes (as no argument can hold one), each read
// as UTF-8 as the program reads its arguments. An empty input is an empty
// list.
//
// Checked for every input:
//   - a command to run holds every value in range: an 11-digit number (never
//     beginning with 7: that is the number beginning with 8), an
//     apartment from 0 to 65535, a password and a new password from 0 to 65535
//     written without leading zeros, a rate of the rate list with its index,
//     a server port from 1 to 65535, operators from 0 to 2, a wait from 1 ms
//     to a day, a file name for the commands that read one, an output file
//     exactly for the commands that write one, the modem's options only with
//     --modem (and the key's number always with it), --delete only with
//     restore and numbers sync;
//   - a bad command line gives one non-empty line.

#include "fuzz_check.h"

#include "cli/cli_options.h"
#include "engine/values/rates.h"

#include <cstddef>
#include <cstdint>

namespace {
using cli::Verb;

bool isDecimalWithoutLeadingZeros(const QString& text, quint16 value)
{
    return text == QString::number(value);
}

bool inRange(const std::optional<int>& v, int lo, int hi) { return !v || (*v >= lo && *v <= hi); }

void checkRun(const cli::Command& c, const QString& line)
{
    const cli::Options& o = c.options;
    const bool takesNumber = c.verb == Verb::NumbersAdd || c.verb == Verb::NumbersDelete;
    require(takesNumber ? isElevenAsciiDigits(c.number) && !c.number.startsWith(u'7') : c.number.isEmpty(),
            "numbers add and delete carry an 11-digit number (a 7 form made 8), nothing else does", line);
    require(c.verb == Verb::NumbersAdd ? inRange(c.apartment, 0, 65535) : !c.apartment,
            "only numbers add carries an apartment, from 0 to 65535", line);
    require(c.verb == Verb::Password ? isDecimalWithoutLeadingZeros(c.newPassword, c.newPasswordValue)
                                     : c.newPassword.isEmpty(),
            "the new password is its value in decimal", line);
    require(c.verb == Verb::Apn ? (c.operatorIndex >= 0 && c.operatorIndex <= 2 && o.deviceOperator == c.operatorIndex)
                                : c.operatorIndex == -1,
            "apn names an operator from 0 to 2, the key's operator", line);
    const bool readsFile = c.verb == Verb::NumbersSync || c.verb == Verb::NumbersCheck || c.verb == Verb::ConfigWrite
        || c.verb == Verb::ConfigShow || c.verb == Verb::FirmwareWrite || c.verb == Verb::Restore;
    require(readsFile ? !c.file.isEmpty() : c.file.isEmpty(), "the commands that read a file name one", line);

    require(o.rateIndex >= 0 && o.rateIndex < int(kRates.size()) && kRates[std::size_t(o.rateIndex)].baud == o.baud,
            "the rate is one of the list, with its index", line);
    require(isDecimalWithoutLeadingZeros(o.password, o.passwordValue), "the password is its value in decimal", line);
    require(o.serverPort >= 1 && o.serverPort <= 65535, "the server port is 1 to 65535", line);
    require(inRange(o.modemOperator, 0, 2) && inRange(o.deviceOperator, 0, 2), "operators are 0 to 2", line);
    require(o.waitMs >= 1 && o.waitMs <= 86400 * 1000, "the wait is 1 ms to a day", line);
    if (o.modem) {
        require(isElevenAsciiDigits(o.deviceNumber), "--modem comes with the key's 11-digit number", line);
        require(c.verb != Verb::Probe && c.verb != Verb::FirmwareWrite, "probe and firmware write go by cable", line);
    } else {
        require(o.deviceNumber.isEmpty() && o.serverPort == 2020 && !o.modemOperator && !o.deviceOperator,
                "the modem's options only with --modem", line);
    }
    const bool writesFile = c.verb == Verb::ConfigRead || c.verb == Verb::Backup;
    const bool mayWrite = writesFile || c.verb == Verb::NumbersRead;
    require(!writesFile || !o.output.isEmpty(), "config read and backup name their output file", line);
    require(mayWrite || o.output.isEmpty(), "only the commands that write a file take -o", line);
    require(c.verb != Verb::NumbersErase || o.yes, "numbers erase only with --yes", line);
    require(!o.allowDeletions || c.verb == Verb::Restore || c.verb == Verb::NumbersSync,
            "--delete only with restore and numbers sync", line);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList args;
    if (size > 0) {
        const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
        for (const QByteArray& a : bytes.split('\0'))
            args << QString::fromUtf8(a);
    }
    const cli::Parsed p = cli::parse(args);
    const QString line = QStringLiteral("[") + args.join(QStringLiteral("] [")) + u']';

    switch (p.outcome) {
    case cli::Outcome::Run:
        checkRun(p.command, line);
        break;
    case cli::Outcome::UsageError:
        require(!p.error.isEmpty(), "a bad command line says what is wrong", line);
        require(isOneLine(p.error), "a bad command line gives one line", line + QStringLiteral("\n") + p.error);
        break;
    case cli::Outcome::Help:
    case cli::Outcome::Version:
        break;
    }
    return 0;
}
