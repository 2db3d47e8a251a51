#pragma once
// The command line of gsm-key: from the argument list to a command with
// every value checked, before any port is touched. A bad command line gives
// one Russian line that names the problem and the exit status 2.

#include "engine/timeouts.h"
#include "engine/values/factory.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

// Exit status of a bad command line (and of a bad file, for the commands that read one).
constexpr int kUsageExit = 2;
// The longest new password: the window's box takes 4 digits, and the SMS
// that calls the key in carries no more.
constexpr int kMaxNewPasswordDigits = 4;

enum class Verb {
    Probe,
    NumbersRead,
    NumbersAdd,
    NumbersDelete,
    NumbersErase,
    NumbersSync,
    NumbersCheck,
    ConfigRead,
    ConfigWrite,
    ConfigShow,
    Password,
    Apn,
    FirmwareWrite,
    Backup,
    Restore,
    FleetCheck,
    FleetBackup,
    FleetSync,
};

struct Options {
    QString port;                       // as typed; empty: the port saved in the configurator's settings file
    int baud = 115200;                  // one of the window's rates
    int rateIndex = 12;                 // its index in the rate list
    QString password = factory::kPasswordText;  // decimal, no leading zeros: the text the key's commands carry;
                                                // fleet check: the password of a line that gives none
    quint16 passwordValue = factory::kPassword;  // the same as the key keeps it
    bool modem = false;                 // through a GSM modem on the port
    QString deviceNumber;               // with modem: the key's own telephone number, 11 digits
    int serverPort = factory::kServerPort;  // with modem: the modem's TCP server port
    std::optional<int> modemOperator;   // with modem: 0 beeline, 1 mts, 2 tele2; none: the saved choice
    std::optional<int> deviceOperator;  // the key's operator, as above; apn sets it
    int waitMs = kSearchMs;                 // how long to wait for the key, the modem or the bootloader
    QString output;                     // -o FILE; empty: none given
    bool yes = false;                   // questions answered "yes" in advance
    bool allowDeletions = false;        // --delete: restore and numbers sync may delete numbers from the key
    // fleet backup, fleet sync
    QString backupDir;                  // -d DIR
    bool createDir = false;             // --create-dir: a missing -d DIR is made
    bool noBackup = false;              // fleet sync without backups
    bool allowMassDelete = false;
    bool skipBad = false;
    QStringList onlySites;              // --only, as given
    int retries = 1;
    int callWaitMs = kKeyCallMs;
    QString report;                     // --report FILE; empty: beside the fleet file
    QString onlyFailed;                 // --only-failed REPORT
    QStringList morePorts;              // the second --port and after: more modems
    int modemWaitMs = kModemGiveUpMs;   // --modem-wait
    int serverPortLast = 0;             // --server-ports: serverPort to this, a port a turn; 0: serverPort only
};

struct Command {
    Verb verb = Verb::Probe;
    QStringList words;                // the command words: {"numbers", "add"}
    QStringList arguments;            // what followed them, as typed
    QString number;                   // numbers add / delete: 11 digits
    std::optional<int> apartment;     // numbers add: 0..65535; none when not given
    QString file;                     // the FILE, IMAGE or FLEET of config write / show, numbers sync / check, restore,
                                      // firmware write, fleet check
    QString newPassword;              // password: decimal, no leading zeros, at most 4 digits
    quint16 newPasswordValue = 0;     // password: as the key keeps it
    int operatorIndex = -1;           // apn: 0 beeline, 1 mts, 2 tele2
    Options options;
};

enum class Outcome { Run, Help, Version, UsageError };

struct Parsed {
    Outcome outcome = Outcome::UsageError;
    Command command;  // meaningful when outcome is Run
    QString error;    // one line when outcome is UsageError
    int exitStatus() const { return outcome == Outcome::UsageError ? kUsageExit : 0; }
};

// Parses the arguments that follow the program's name. Options may stand
// before, between or after the command words; "--" ends the options.
// -h / --help and --version win over anything else on the line.
Parsed parse(const QStringList& arguments);

// The body of the --help text.
QString usage();

}  // namespace cli
