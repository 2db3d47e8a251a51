// gsm-key: the key's operations from the command line, on the engine alone
// (no display needed). The command line is checked before anything else, so
// that --help answers at once and a usage error never touches the port.

#include "cli/cli_options.h"
#include "cli/interrupts.h"
#include "cli/runner.h"
#include "cli/terminal.h"
#include "settings/settings_file.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const cli::Parsed parsed = cli::parse(arguments);
    switch (parsed.outcome) {
    case cli::Outcome::Help:
        std::fputs(cli::usage().toUtf8().constData(), stdout);
        return 0;
    case cli::Outcome::Version:
        std::fputs("gsm-key " GSMKEY_VERSION "\n", stdout);
        return 0;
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
