#pragma once
// Runs one checked command of gsm-key: the files it reads are checked before
// the port is touched; then the key is found on the port (through the modem,
// its server is brought up until the key has joined), the job runs, the
// modem's server is torn down, and the tool says goodbye as the window does
// when it closes. One place decides the exit status.

#include "cli/cli_options.h"
#include "engine/timeouts.h"
#include "cli/terminal.h"

#include "engine/files/backup_file.h"
#include "engine/files/fleet_file.h"
#include "engine/files/fleet_report.h"
#include "engine/key_engine.h"
#include "engine/ops/key_jobs.h"
#include "engine/ops/key_operation.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>
#include <optional>

namespace cli {

// Exit statuses.
constexpr int kDone = 0;
constexpr int kRefused = 1;   // the key refused, or a verification found differences
constexpr int kBadInput = 2;  // bad usage or a bad file
constexpr int kNoAnswer = 3;  // nothing answered in time, or the link was lost
constexpr int kFileNotWritten = 4;  // a file, or the output, could not be written; an old file stays
constexpr int kNothingChanged = 5;  // nothing changed: deletions need --delete
constexpr int kInterrupted = 130;

int exitStatus(ops::Outcome outcome);


// Commands that need no port: "numbers check", "config show", "fleet check".
// Returns the exit status, or nothing for a command that needs the key.
std::optional<int> runWithoutPort(const Command& command, Terminal& terminal);

class Runner : public QObject {
    Q_OBJECT
public:
    // settingsPath: the configurator's settings file, read for the default
    // port and operators and never written.
    Runner(Command command, QString settingsPath, Terminal& terminal, QObject* parent = nullptr);
    ~Runner() override;

    // Starts the command (once the event loop runs).
    void start();
    // Ctrl-C, a termination request or a hang-up: the job stops after its
    // command (or is abandoned after a short grace) and says how far it got,
    // the modem's server is torn down within a few seconds, and the tool ends
    // with status 130 (or the job's own, when it finished all the same). A
    // second request stops the job at once and skips the tear-down.
    void interrupt();

signals:
    // The only way the tool ends once it runs: with this exit status.
    void finished(int status);

private:
    void buildEngine();
    // An engine on port (the command's or the settings' port when "").
    std::unique_ptr<KeyEngine> makeEngine(const QString& port);
    // fleet backup, fleet sync: the fleet file (and an earlier report) read
    // and checked before the port is touched; the exit status when it stops here.
    std::optional<int> prepareFleet();
    void runFleet();
    // "ул. Ленина 5/2, под. 1: готово, удалено 2, добавлено 3".
    QString keyLine(const fleet_report::Row& row);
    void connectKey();
    void runJob();
    ops::KeyOperation* makeJob();
    void jobDone(const ops::Result& result);
    // restore and numbers sync delete numbers from the key only with --delete.
    ops::DeletionConsent deletionConsent() const;
    void leave(int status);
    void goodbye();
    void finishOnceSent();
    // Runs op, shows its progress, then calls then with its result.
    void run(ops::KeyOperation* op, std::function<void(const ops::Result&)> then);
    void say(const ops::Result& result);
    // A job's one-line state when it stopped before its end, with how to
    // finish the work ("... Запустите restore снова").
    ops::Result withStopLine(const ops::Result& result) const;
    // The output file must be one that can be saved before the key is read:
    // the exit status when it cannot.
    std::optional<int> outputProblem();
    // Ends with status 4 when a result could not be written to stdout.
    bool outputLost();

    Command command_;
    QString settingsPath_;
    Terminal& terminal_;
    CliReport report_;
    std::unique_ptr<KeyEngine> engine_;
    std::vector<std::unique_ptr<KeyEngine>> moreEngines_;  // a fleet's other modems
    QPointer<ops::KeyOperation> current_;
    int status_ = kDone;
    bool interrupted_ = false;
    bool hurry_ = false;  // a second request: no more waiting
    bool modemSilent_ = false;  // after a stop the fleet's modem left its tear-down and goodbye unanswered
    bool leaving_ = false;
    // What the job needs that was read before the port opened.
    QByteArray block_;          // config write
    QList<KeyNumber> numbers_;  // numbers sync
    backup::Backup backup_;     // restore
    QList<fleet::Key> fleetKeys_;               // fleet: the keys to work, in file order
    QList<fleet_report::Row> fleetCarried_;     // and the rows of those not worked now
    QString fleetReport_;
};

}  // namespace cli
