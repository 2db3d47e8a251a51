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
    QString serverPort = factory::kServerPortText;
    // Above 0: each turn serves the next port from serverPort to this one, in
    // turn, so that a key whose SMS came late dials a port nobody serves.
    int serverPortLast = 0;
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

// Where a site's backups go: DIR/<site's folder name> (fleet::folderName).
QString siteFolder(const QString& backupDir, const QString& site);
// The newest backup of a site, or "" for none: of the files named as the
// run names them, the latest time and, of equal times, the highest suffix;
// with notAfter valid, the newest taken no later than that.
QString newestBackup(const QString& backupDir, const QString& site, const QDateTime& notAfter = {});

// The row of an earlier report carried into a new one for a key not run
// now: its result and counts as they stood, its site and key number from
// the fleet file (a spreadsheet may have turned the number into
// "8,90312E+10"), and its backup as the earlier row names it or, where a
// spreadsheet dropped that, the site's newest backup no later than the row's
// "Когда".
fleet_report::Row carriedRow(const fleet::Key& key, const fleet_report::Row& earlier, const QString& backupDir);

// Which keys of a fleet file a run calls: gsm-key fleet backup and sync, and
// the sites page's "Выполнить для всех" and "Повторить для неудачных".
struct FleetPickRules {
    bool sync = true;        // a key with neither a list nor a configuration is not called
    QStringList onlySites;   // not empty: the other sites are left out, without a row
    bool onlyFailed = false; // the keys "готово" in earlier are carried, not called
    QList<fleet_report::Row> earlier;
    QString backupDir;       // where a carried row's lost backup is looked up; "" not at all
};
struct FleetPick {
    QList<fleet::Key> keys;          // the keys to call, in the file's order
    // A row for every key taken, in the file's order: each key to call
    // stands "пропущен" until its turn replaces the row.
    QList<fleet_report::Row> rows;
    QList<fleet_report::Row> standing;  // the rows of the keys not called
    int bad = 0;      // lines or files with problems
    int nothing = 0;  // nothing to write
    int done = 0;     // carried from earlier
};
FleetPick pickFleetKeys(const QList<fleet::Key>& keys, const FleetPickRules& rules);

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
    // A key joined, and it was the one called as far as can be told: its
    // device number matched, or no other key's late call could come.
    bool identified = false;
    bool modemDown = false;    // the modem fell silent after the key's result: it stands, the modem is out
    bool silentAtStop = false; // stopped, and the modem left the tear-down unanswered: its goodbye went out so
    bool backupFailed = false; // the backup could not be written
};

// One key's turn through the modem on the engine's port.
class FleetTurnOp : public CompositeOperation {
    Q_OBJECT
public:
    FleetTurnOp(KeyEngine& engine, fleet::Key key, FleetSettings settings, QObject* parent = nullptr);
    const TurnOutcome& outcome() const { return outcome_; }
    const fleet::Key& key() const { return key_; }
    // Before start(): the sites of earlier keys that did not join and may
    // still dial this turn's port; a key with nothing to be told apart by
    // (no device number in the file, no backup of its site) is then backed
    // up, aside in the site's "не проверен" folder, and left unchanged.
    void heed(QStringList mayCall);

signals:
    // The step under way ("синхронизация списка").
    void step(const QString& name);
    // The key's call is awaited after its SMS: the seconds left of the
    // wait, each second anew.
    void callWaitLeft(int seconds);

protected:
    void begin() override;
    // The step under way ends after its command, or kStopGraceMs after a
    // command left unanswered; then the link is torn down.
    void onCancel() override;

private:
    // A tear-down the modem left unfinished is finished before the bring-up.
    void finishTearDown();
    void connectKey();
    void whichKey();
    void backupOrRead();
    void syncList();
    void writeConfig();
    void hangUp();
    // The tear-down went unanswered: the modem is asked whether it still works.
    void checkModem();
    // The modem does not answer: a key whose turn it cut short is still to do.
    void modemSilent();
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
    QStringList mayCall_;
    bool unchecked_ = false;  // the key that joined may be one of mayCall_
    bool hangingUp_ = false;
    qint64 callFrom_ = -1;  // when the key's call began to be awaited; -1 not yet
};

class FleetRunOp;

// Where a run stands while a key's turn goes on.
struct FleetProgress {
    int index = 0;   // the key under way, counted from 1
    int total = 0;
    QString count;   // "ключ 3 из 57, осталось примерно 1 ч 20 мин"
    QString site;
    QString step;    // "синхронизация списка", "ждем звонка ключа: 84 с"
    // "Мира 1: синхронизация списка"
    QString siteStep() const;
    // "ключ 3 из 57, осталось примерно 1 ч 20 мин — Мира 1: синхронизация списка"
    QString text() const;
};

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
    void awaitAnswer();  // the answer to the question just asked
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

    // A key whose turn on this modem ended without it being heard from (it
    // did not join, or another key may have joined in its place): its SMS
    // may still bring its call, to the port that SMS named.
    struct MayCall {
        int index = -1;
        QString port;
    };

    FleetRunOp& run_;
    QList<MayCall> mayCall_;
    bool broken_ = false;
    qint64 brokenSince_ = 0;
    int notJoinedInARow_ = 0;
};

// The run over a fleet's keys, in the file's order, through one modem or
// several (addModem): each modem one key at a time, the keys shared out as
// the modems become free. Keys that did not join are tried again after the
// others. The report goes to reportPath after every key, with the rows
// carried from an earlier report for the keys not run now. Keys left when no
// modem works any more are "пропущен: модем не работает"; a backup that
// cannot be saved (a full disk) stops the run after the keys under way.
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
    // After the stop, this engine's modem left the tear-down unanswered and
    // its goodbye went out unanswered: no more waiting for it.
    bool silentAtStop(const KeyEngine& engine) const { return silentAtStop_.contains(&engine); }
    bool backupFailed() const { return backupFailed_; }
    bool reportFailed() const { return !reportError_.isEmpty(); }
    const FleetSettings& settings() const { return settings_; }

signals:
    // A key's turn ended: its row as the report holds it.
    void keyEnded(const fleet_report::Row& row);
    // A key's turn reached a step.
    void turnStep(const ops::FleetProgress& progress);
    // The same while a key's call is awaited, each second, its step
    // "ждем звонка ключа: 84 с".
    void callCountdown(const ops::FleetProgress& progress);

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
    // A key's turn reached a step: its row says so on disk, so that a run
    // killed there shows the key "прервано" at that step, with its backup.
    void turnAt(int index, const QString& step, const QString& backupPath);
    // The server port of the next turn (FleetSettings::serverPortLast).
    QString nextPort();
    void turnEnded(int index, const TurnOutcome& outcome, qint64 ms);
    void modemDone();
    FleetProgress progress(const QString& site, const QString& step) const;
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
    QList<int> uncheckedAgain_;      // the keys put back once for "не проверен"
    int turnsStarted_ = 0;
    QString lastModemProblem_;
    QList<const KeyEngine*> silentAtStop_;
    int ended_ = 0;
    qint64 turnMsTotal_ = 0;
    bool modemFailed_ = false;
    bool backupFailed_ = false;
    QString backupFailedSite_;  // the key whose backup failed: the run stops after the keys under way
    QString reportError_;
};

// "1 ч 20 мин", "5 мин", "меньше минуты".
QString durationText(qint64 ms);

// A key's report message when its modem failed with why: "модем не
// отвечает" for a silent one, else "модем не работает: <why>".
QString modemDownText(const QString& why);

}  // namespace ops
