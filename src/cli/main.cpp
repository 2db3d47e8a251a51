// gsm-key: the key's operations from the command line, on the engine alone
// (no display needed). The command line is checked before anything else, so
// that --help answers at once and a usage error never touches the port.

#include "cli/cli_options.h"
#include "cli/interrupts.h"
#include "cli/runner.h"
#include "cli/terminal.h"
#include "engine/files/file_io.h"
#include "engine/files/settings_file.h"
#include "engine/values/texts.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#endif

namespace {
// The arguments as typed. Windows hands a program its command line in UTF-16:
// taken from there, a file name in any script arrives whole (argv holds it in
// the ANSI code page).
QStringList commandLine(int argc, char* argv[])
{
    QStringList arguments;
#ifdef _WIN32
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments << QString::fromWCharArray(wide[i]);
        ::LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
#endif
    return arguments;
}

// --help and --version: written whole, or the tool says why not.
int printed(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) == std::size_t(bytes.size())
        && std::fflush(stdout) == 0)
        return cli::kDone;
    const QString why = texts::kCannotWriteStdout.arg(files::reason(errno != 0 ? errno : EIO)) + u'\n';
    std::fputs(why.toUtf8().constData(), stderr);
    return cli::kFileNotWritten;
}
}  // namespace

int main(int argc, char* argv[])
{
#ifdef _WIN32
    // The tool writes UTF-8, and its files' bytes (a list to stdout) go out
    // as they are: no line end turned into another.
    ::SetConsoleOutputCP(CP_UTF8);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
#endif
#ifdef SIGPIPE
    // A closed pipe on stdout is a failed write the tool reports, not the end.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const QStringList arguments = commandLine(argc, argv);
    const cli::Parsed parsed = cli::parse(arguments);
    switch (parsed.outcome) {
    case cli::Outcome::Help:
        return printed(cli::usage());
    case cli::Outcome::Version:
        return printed(QStringLiteral("gsm-key " GSMKEY_VERSION "\n"));
    case cli::Outcome::UsageError:
        std::fputs((parsed.error + u'\n').toUtf8().constData(), stderr);
        return parsed.exitStatus();
    case cli::Outcome::Run:
        break;
    }

    QCoreApplication app(argc, argv);
    cli::Terminal terminal;
    if (const std::optional<int> status = cli::runWithoutPort(parsed.command, terminal))
        return *status;

    // The configurator's own settings file, where the window finds it.
    cli::Runner runner(parsed.command, defaultSettingsPath(), terminal);
    cli::Interrupts interrupts;
    QObject::connect(&interrupts, &cli::Interrupts::requested, &runner, &cli::Runner::interrupt);
    QObject::connect(&runner, &cli::Runner::finished, &app, [](int status) { QCoreApplication::exit(status); });
    QTimer::singleShot(0, &runner, &cli::Runner::start);
    return app.exec();
}
