#pragma once
// A service company's keys worked through one modem, one key after another:
// each key's turn (call it in, make sure it is the key meant, back it up,
// sync its list and configuration, verify, hang up), and the run over the
// whole fleet with its report rewritten after every key.

#include "engine/files/fleet_file.h"
#include "engine/files/fleet_report.h"
#include "engine/ops/key_operation.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>

#include <functional>

namespace ops {

struct FleetSettings {
    bool sync = false;             // backup only, or the whole turn
    QString backupDir;             // "" : no backups
    bool allowMassDelete = false;  // a plan deleting more than 5 numbers and a third of the list goes ahead
    int callWaitMs = kKeyCallMs;   // the key's call-in after its SMS
    QString serverPort = QStringLiteral("2020");
    int searchMs = kSearchMs;      // the modem's answer to the probe
    int retries = 1;               // rounds again for keys that did not join
    int modemRetryMs = kModemRetryMs;    // a failed modem is probed again this often
    int modemGiveUpMs = kModemGiveUpMs;  // and given up after this long
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

// A plan that deletes more than this many numbers and more than a third of
// the key's list is taken for a cut spreadsheet: not done unless allowed.
constexpr int kMassDeleteNumbers = 5;
bool massDelete(qsizetype deletions, qsizetype listSize);

// Where a site's backups go: DIR/<site>, the characters a file name cannot
// hold and leading dots turned into "_".
QString siteFolder(const QString& backupDir, const QString& site);
// The newest backup of a site, or "" for none.
QString newestBackup(const QString& backupDir, const QString& site);

// What one key's turn came to, as its report row and its stdout line say it.
struct TurnOutcome {
    QString result = fleet_report::kSkipped;  // one of fleet_report's results
    QString message;
    int inKey = -1;        // numbers in the key at the end; -1 unknown
    int removed = 0;
    int added = 0;
    QString config;        // "записана", "совпадает" or ""
    QString backupPath;
    bool modemFault = false;   // the modem failed, not the key: the key is still to do
    bool backupFailed = false; // the backup could not be written
};

// One key's turn through the modem on the engine's port.
class FleetTurnOp : public CompositeOperation {
    Q_OBJECT
public:
    FleetTurnOp(KeyEngine& engine, fleet::Key key, FleetSettings settings, QObject* parent = nullptr);
    const TurnOutcome& outcome() const { return outcome_; }
    const fleet::Key& key() const { return key_; }

signals:
    // The step under way ("синхронизация списка").
    void step(const QString& name);
    // The key's call is awaited after its SMS: the seconds left of the
    // wait, each second anew.
    void callWaitLeft(int seconds);

protected:
    void begin() override;

private:
    void whichKey();
    void backupOrRead();
    void syncList();
    void writeConfig();
    void hangUp();
    // The turn ends with result and message; the link is torn down first.
    void conclude(const QString& result, const QString& message = {});
    // The step under way failed: its job's result says why.
    void failed(const Result& r);
    // Stopped on request at the step under way.
    void stopped();
    void enter(const QString& name);
    // Follows the engine's wait for the key's call while the link comes up.
    void watchCall();

    fleet::Key key_;
    FleetSettings settings_;
    TurnOutcome outcome_;
    QString step_;
    QByteArray block_;
    QList<KeyNumber> numbers_;
    bool linked_ = false;
    qint64 callFrom_ = -1;  // when the key's call began to be awaited; -1 not yet
};

class FleetRunOp;

// The modem asked whether it still works: "AT", then "AT+CSQ" for its
// signal, each answer awaited up to kModemCheckMs; a silent modem is NoAnswer.
class ModemCheckOp : public KeyOperation {
    Q_OBJECT
public:
    using KeyOperation::KeyOperation;

protected:
    void begin() override;
    void onCancel() override {}  // two short questions run to their end
    void onModemResult() override;

private:
    void ask(const char* command);
    int step_ = 0;
};

// One modem's share of a run: the modem is found and cleared of an old
// server, then it takes the run's keys one at a time. A modem that fails
// (its port gone, silent, its server or an SMS refused) gives its key back
// and is probed again every FleetSettings::modemRetryMs until it answers or
// modemGiveUpMs have passed; after kNotJoinedInARow keys in a row that did
// not join it is probed before the next key.
class FleetModemOp : public CompositeOperation {
    Q_OBJECT
public:
    static constexpr int kNotJoinedInARow = 5;
    FleetModemOp(KeyEngine& engine, FleetRunOp& run, QObject* parent = nullptr);
    // The modem is out of service (waiting to be probed again, or given up).
    bool broken() const { return broken_; }

protected:
    void begin() override;
    void onCancel() override;

private:
    void findModem();
    void takeKey();
    void failed(const QString& why);
    void retryLater();

    FleetRunOp& run_;
    bool broken_ = false;
    qint64 brokenSince_ = 0;
    int notJoinedInARow_ = 0;
};

// The run over a fleet's keys, in the file's order, through one modem or
// several (addModem): each modem one key at a time, the keys shared out as
// the modems become free. Keys that did not join are tried again after the
// others. The report goes to reportPath after every key, with the rows
// carried from an earlier report for the keys not run now. Keys left when no
// modem works any more are "пропущен: модем не работает".
class FleetRunOp : public CompositeOperation {
    Q_OBJECT
public:
    FleetRunOp(KeyEngine& engine, QList<fleet::Key> keys, FleetSettings settings, QString reportPath,
               QList<fleet_report::Row> carried = {}, QObject* parent = nullptr);
    // Another modem on another port, before start().
    void addModem(KeyEngine& engine);
    const QList<fleet_report::Row>& rows() const { return rows_; }
    // Whether every key of this run ended "готово".
    bool allDone() const;
    // Keys were left because no modem worked.
    bool modemFailed() const { return modemFailed_; }
    bool backupFailed() const { return backupFailed_; }
    bool reportFailed() const { return !reportError_.isEmpty(); }
    const FleetSettings& settings() const { return settings_; }

signals:
    // A key's turn ended: its row as the report holds it.
    void keyEnded(const fleet_report::Row& row);
    // "ключ 3 из 57, осталось примерно 1 ч 20 мин — <site>: <step>".
    void turnStep(int index, int total, const QString& text);
    // The same while a key's call is awaited, each second: "... — <site>:
    // ждем звонка ключа: 84 с".
    void callCountdown(int index, int total, const QString& text);

protected:
    void begin() override;
    void onCancel() override;
    // A second stop request: the keys under way are left as they stand,
    // said so in the report, which is written before the run ends.
    void onAbort() override;

private:
    friend class FleetModemOp;
    // The next key for a modem, or -1 when there is none for it now.
    int takeKey();
    // A modem failed with the key under way: the key goes back first in line.
    void giveBack(int index, const QString& why);
    void turnEnded(int index, const TurnOutcome& outcome, qint64 ms);
    void modemDone();
    QString progressText(const QString& site, const QString& step) const;
    void finishRun();
    void record(int index, const TurnOutcome& outcome, qint64 ms);
    // "YYYY-MM-DD HH:MM:SS", as the report's "Когда".
    QString nowText() const;
    bool writeReport();

    QList<fleet::Key> keys_;
    FleetSettings settings_;
    QString reportPath_;
    QList<KeyEngine*> engines_;
    QList<QPointer<FleetModemOp>> modems_;
    QList<fleet_report::Row> rows_;  // the carried rows, then one per key of this run in file order
    QList<int> rowOf_;               // each key's row
    QList<int> queue_;               // the keys still to do, in order
    QList<int> tries_;               // how often each key was tried
    QList<int> underWay_;            // the keys whose turn runs
    QString lastModemProblem_;
    int ended_ = 0;
    qint64 turnMsTotal_ = 0;
    bool modemFailed_ = false;
    bool backupFailed_ = false;
    QString reportError_;
};

// "1 ч 20 мин", "5 мин", "меньше минуты".
QString durationText(qint64 ms);

}  // namespace ops
