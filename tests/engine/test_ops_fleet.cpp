// A fleet's run on the simulated modem with the engine's fake clock: a modem
// that fails is probed again every minute and its keys are given up after
// the time allowed; keys that do not join are tried again after the others;
// a modem that falls silent ends the run without blaming a key; a key's
// sync plans from the backup's reads of its list.

#include "support/engine_fixture.h"
#include "support/ops_world.h"
#include "support/sim_line.h"

#include "engine/link/modem_script.h"
#include "engine/ops/fleet_ops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
fleet::Key fleetKey(const QString& site, const QString& number)
{
    fleet::Key k;
    k.site = site;
    k.number = number;
    k.password = QStringLiteral("9973");
    k.passwordValue = 9973;
    return k;
}

sim::FleetKey simKey(const QByteArray& number)
{
    sim::FleetKey k;
    k.sim = number;
    k.fill = 3;
    return k;
}

// The list a fleet file gives a key: two numbers no simulated key starts with.
QList<KeyNumber> fileList()
{
    return {KeyNumber{QStringLiteral("89990000001"), 1}, KeyNumber{QStringLiteral("89990000002"), 2}};
}

// The numbers a simulated key holds, as it lists them.
QStringList held(sim::DeviceCore* key)
{
    QStringList out;
    if (key)
        for (const sim::DeviceCore::Number& n : key->numbers())
            out << QStringLiteral("8") + QString::fromLatin1(n.digits);
    return out;
}

struct FleetWorld {
    explicit FleetWorld(const QList<sim::FleetKey>& keys, const std::function<void(sim::Options&)>& tune = {})
    {
        sim::Options o;
        o.role = sim::RoleKind::Modem;
        o.connectDelayMs = 200;
        o.fleet = keys;
        if (tune)
            tune(o);
        line = std::make_unique<SimLine>(f, o);
    }
    // silentFrom: the simulated modem falls silent at this command ("AT+CMGS:2").
    FleetWorld(const QList<sim::FleetKey>& keys, const QString& silentFrom)
        : FleetWorld(keys, [silentFrom](sim::Options& o) {
              const qsizetype colon = silentFrom.lastIndexOf(u':');
              o.silentFrom = colon < 0 ? silentFrom : silentFrom.left(colon);
              o.silentFromCount = colon < 0 ? 1 : silentFrom.mid(colon + 1).toInt();
          })
    {
    }
    bool run(ops::KeyOperation& op, qint64 maxMs)
    {
        op.start();
        return line->runUntil([&] { return op.isFinished(); }, maxMs);
    }
    // The numbers the call-in SMSs went to so far, in order.
    QList<QByteArray> smsOrder()
    {
        QList<QByteArray> order;
        for (const QByteArray& b : line->takeWrites())
            if (b.startsWith("AT+CMGS="))
                order << b.mid(9, 11);
        return order;
    }
    // The writes so far that start with prefix.
    int count(const QByteArray& prefix)
    {
        const QList<QByteArray> writes = line->takeWrites();
        return int(std::count_if(writes.begin(), writes.end(), [&](const QByteArray& b) { return b.startsWith(prefix); }));
    }
    EngineFixture f;
    std::unique_ptr<SimLine> line;
};

// How many commands one key's backup turn sends the key through the modem.
int sendsOfOneTurn()
{
    FleetWorld w({simKey("89031234567")});
    ops::FleetRunOp run(w.f.engine(), {fleetKey("А", "89031234567")}, ops::FleetSettings{}, QString());
    if (!w.run(run, 10 * 60000) || !run.allDone())
        return -1;
    return w.count("AT+CIPSEND");
}
}  // namespace

class OpsFleetTest : public QObject {
    Q_OBJECT
private slots:
    void aFailedModemIsProbedAgainThenGivenUp();
    void keysThatDidNotJoinAreTriedAgainAfterTheOthers();
    void fiveKeysInARowNotJoiningGetTheModemChecked();
    void aBackupNotSavedStopsTheRun_data();
    void aBackupNotSavedStopsTheRun();
    void theRowOfTheKeyUnderWayIsOnDiskAtEachStep();
    void aLateKeyDiallingIntoTheNextTurn_data();
    void aLateKeyDiallingIntoTheNextTurn();
    void aCallBeforeTheSmsWasTakenIsRefused();
    void theFilesDeviceNumberIsChecked_data();
    void theFilesDeviceNumberIsChecked();
    void aModemFallingSilentEndsTheRunWithoutBlamingAKey_data();
    void aModemFallingSilentEndsTheRunWithoutBlamingAKey();
    void aTearDownLeftUnfinishedByASilentModemEndsTheNextTurn();
    void aConfirmedSmsLeavesTheWholeCallWait();
    void aStopWithTheModemSilentMidTurnWaitsBriefly();
    void theSyncPlansFromTheBackupsReads_data();
    void theSyncPlansFromTheBackupsReads();
};

void OpsFleetTest::aFailedModemIsProbedAgainThenGivenUp()
{
    // The network refuses every SMS to the first key: the modem is out of
    // service, probed every minute (it answers, takes the key again, fails
    // again) until ten minutes have passed; then both keys are left.
    sim::FleetKey refused = simKey("89031234567");
    refused.cmsError = true;
    FleetWorld w({refused, simKey("89031234568")});
    ops::FleetSettings s;
    s.callWaitMs = 5000;
    ops::FleetRunOp run(w.f.engine(), {fleetKey("А", "89031234567"), fleetKey("Б", "89031234568")}, s, QString());
    const qint64 started = w.f.clockMs;
    const bool ended = w.run(run, 30 * 60000);
    QVERIFY2(ended, qPrintable(w.f.logLines().mid(0, 80).join(u'\n')));
    const qint64 took = w.f.clockMs - started;
    CHECK_OUTCOME(run, ops::Outcome::NoAnswer);
    QVERIFY(run.modemFailed());
    QVERIFY2(took >= 9 * 60000 && took <= 11 * 60000, qPrintable(QString::number(took)));
    for (const fleet_report::Row& r : run.rows()) {
        QCOMPARE(r.result, fleet_report::kSkipped);
        QVERIFY2(r.message.startsWith(QStringLiteral("модем не работает: ")), qPrintable(r.message));
    }
    const QList<QByteArray> sms = w.smsOrder();
    const qsizetype smsToRefused = sms.count("89031234567");
    const qsizetype smsToOther = sms.count("89031234568");
    // Once at first and once a minute after: about ten, never the other key
    // (the key given back stands first in line).
    QVERIFY2(smsToRefused >= 9 && smsToRefused <= 11, qPrintable(QString::number(smsToRefused)));
    QCOMPARE(smsToOther, 0);
}

void OpsFleetTest::keysThatDidNotJoinAreTriedAgainAfterTheOthers()
{
    sim::FleetKey off = simKey("89031234567");
    off.unreachable = true;
    FleetWorld w({off, simKey("89031234568")});
    ops::FleetSettings s;
    s.callWaitMs = 5000;
    s.retries = 2;
    // Б's device number is in the file: А's call, which may still come,
    // could not be taken for Б's.
    fleet::Key b = fleetKey("Б", "89031234568");
    b.deviceNumber = 1;
    ops::FleetRunOp run(w.f.engine(), {fleetKey("А", "89031234567"), b}, s, QString());
    QVERIFY(w.run(run, 30 * 60000));
    CHECK_OUTCOME(run, ops::Outcome::Differs);
    QCOMPARE(run.rows().at(0).result, fleet_report::kNotJoined);
    QCOMPARE(run.rows().at(1).result, fleet_report::kDone);
    // А, then Б, then А twice more.
    QCOMPARE(w.smsOrder(), (QList<QByteArray>{"89031234567", "89031234568", "89031234567", "89031234567"}));
}

void OpsFleetTest::fiveKeysInARowNotJoiningGetTheModemChecked()
{
    QList<sim::FleetKey> keys;
    QList<fleet::Key> fleetKeys;
    for (int i = 0; i < 7; ++i) {
        const QByteArray number = "8903123456" + QByteArray::number(i);
        sim::FleetKey k = simKey(number);
        k.unreachable = true;
        keys << k;
        fleetKeys << fleetKey(QStringLiteral("Дом %1").arg(i), QString::fromLatin1(number));
    }
    FleetWorld w(keys);
    ops::FleetSettings s;
    s.callWaitMs = 5000;
    s.retries = 0;
    ops::FleetRunOp run(w.f.engine(), fleetKeys, s, QString());
    QVERIFY(w.run(run, 30 * 60000));
    // The check between the fifth key's SMS and the sixth, and only there.
    QList<int> probesAfterSms;  // for each SMS, the probes that came before the next
    for (const QByteArray& b : w.line->takeWrites()) {
        if (b.startsWith("AT+CMGS="))
            probesAfterSms << 0;
        else if (b == "AT+CSQ\r" && !probesAfterSms.isEmpty())
            ++probesAfterSms.last();
    }
    QCOMPARE(probesAfterSms, (QList<int>{0, 0, 0, 0, 1, 0, 0}));
    QVERIFY(w.f.logLines().contains(QStringLiteral("Модем на порту COM1: ключи подряд не подключаются, модем проверяется")));
    QVERIFY(w.f.logLines().contains(QStringLiteral("Сигнал модема: 21 из 31")));  // the simulated modem's
}

// A backup that cannot be saved stops the run after the key under way: the
// keys after it are not called, their rows say why, and the run's outcome is
// NotSaved. A full disk stands in as a site folder that is a file; a share
// unmounted mid-run is not made anew as an empty folder (every key would
// then have its "first night", with nothing to be told apart by).
void OpsFleetTest::aBackupNotSavedStopsTheRun_data()
{
    QTest::addColumn<bool>("folderGone");
    QTest::newRow("the site's folder cannot be made") << false;
    QTest::newRow("the backup folder gone after the first key") << true;
}

void OpsFleetTest::aBackupNotSavedStopsTheRun()
{
    QFETCH(bool, folderGone);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copies = dir.filePath("copies");
    QVERIFY(QDir().mkpath(copies));
    if (!folderGone) {
        QFile blocker(ops::siteFolder(copies, QStringLiteral("Б")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    FleetWorld w({simKey("89031234567"), simKey("89031234568"), simKey("89031234569")});
    ops::FleetSettings s;
    s.callWaitMs = 5000;
    s.backupDir = copies;
    ops::FleetRunOp run(w.f.engine(),
                        {fleetKey("А", "89031234567"), fleetKey("Б", "89031234568"), fleetKey("В", "89031234569")}, s,
                        dir.filePath("report.csv"));
    if (folderGone)
        QObject::connect(&run, &ops::FleetRunOp::keyEnded, [&](const fleet_report::Row& row) {
            if (row.site == QStringLiteral("А"))
                QDir(copies).removeRecursively();
        });
    QVERIFY(w.run(run, 30 * 60000));
    CHECK_OUTCOME(run, ops::Outcome::NotSaved);
    QVERIFY(run.backupFailed());
    QCOMPARE(w.smsOrder(), (QList<QByteArray>{"89031234567", "89031234568"}));
    const QList<fleet_report::Row> rows = fleet_report::readFile(dir.filePath("report.csv")).rows;
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).result, fleet_report::kDone);
    QCOMPARE(rows.at(1).result, fleet_report::kInterrupted);
    QVERIFY2(rows.at(1).message.startsWith(QStringLiteral("копия не сохранена, ключ не изменен")), qPrintable(rows.at(1).message));
    QCOMPARE(rows.at(2).result, fleet_report::kSkipped);
    QCOMPARE(rows.at(2).message, QStringLiteral("работа остановлена: не сохранилась копия ключа \"Б\""));
    QCOMPARE(QFileInfo::exists(copies), !folderGone);
}

// A run killed in the middle of a key (a power cut) leaves that key's row as
// it stood at its last step: "прервано" there, with the backup already
// taken, not "пропущен" as if the key had not been touched.
void OpsFleetTest::theRowOfTheKeyUnderWayIsOnDiskAtEachStep()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FleetWorld w({simKey("89031234567"), simKey("89031234568")});
    ops::FleetSettings s;
    s.callWaitMs = 5000;
    s.sync = true;
    s.backupDir = dir.path();
    fleet::Key a = fleetKey("А", "89031234567");
    a.listPath = dir.filePath("a.csv");
    a.numbers = {KeyNumber{QStringLiteral("89161234567"), 1}};
    const QString report = dir.filePath("report.csv");
    ops::FleetRunOp run(w.f.engine(), {a, fleetKey("Б", "89031234568")}, s, report);
    QStringList steps;
    QHash<QString, fleet_report::Row> onDisk;  // each step's row of А as the report held it then
    QStringList laterKey;                      // Б's result at each of А's steps
    QObject::connect(&run, &ops::FleetRunOp::turnStep, [&](const ops::FleetProgress& p) {
        if (p.site != QStringLiteral("А"))
            return;
        const QString step = p.step;
        steps << step;
        const QList<fleet_report::Row> rows = fleet_report::readFile(report).rows;
        if (rows.size() == 2) {
            onDisk.insert(step, rows.first());
            laterKey << rows.at(1).result;
        }
    });
    QVERIFY(w.run(run, 30 * 60000));
    CHECK_OUTCOME(run, ops::Outcome::Done);
    QCOMPARE(steps, (QStringList{"подключение", "проверка ключа", "резервная копия", "синхронизация списка"}));
    for (const QString& step : steps) {
        QCOMPARE(onDisk[step].result, fleet_report::kInterrupted);
        QCOMPARE(onDisk[step].message, QStringLiteral("шаг \"%1\": работа оборвалась на этом ключе").arg(step));
    }
    // Once the backup is on disk the row names it.
    QCOMPARE(onDisk["резервная копия"].backup, QString());
    QVERIFY(!onDisk["синхронизация списка"].backup.isEmpty());
    QVERIFY(QFile::exists(onDisk["синхронизация списка"].backup));
    // The key after it stays "пропущен" until its own turn.
    QCOMPARE(laterKey, QStringList(steps.size(), fleet_report::kSkipped));
    const QList<fleet_report::Row> last = fleet_report::readFile(report).rows;
    QCOMPARE(last.at(0).result, fleet_report::kDone);
    QCOMPARE(last.at(1).result, fleet_report::kDone);
}

void OpsFleetTest::aLateKeyDiallingIntoTheNextTurn_data()
{
    QTest::addColumn<int>("lastPort");  // FleetSettings::serverPortLast; 0: one port for every turn
    QTest::newRow("one server port") << 0;
    QTest::newRow("a port a turn") << 2035;
}

void OpsFleetTest::aLateKeyDiallingIntoTheNextTurn()
{
    // А's SMS is slow: its call comes 80 s after it, past the minute its turn
    // waits, while Б's turn waits for Б (which takes 40 s). It is the first
    // night: no backups, no device numbers in the file, both keys number 1.
    // With one port А's call is taken for Б's: Б's turn must not write Б's
    // list into it. With a port a turn, А dials a port nobody serves and Б
    // is synced.
    QFETCH(int, lastPort);
    sim::FleetKey late = simKey("89031234567");
    late.late = true;
    sim::FleetKey slow = simKey("89031234568");
    slow.slow = true;
    FleetWorld w({late, slow}, [](sim::Options& o) {
        o.lateCallMs = 80000;
        o.slowCallMs = 40000;
    });
    const QStringList lateBefore = held(w.line->key("89031234567"));
    const QStringList slowBefore = held(w.line->key("89031234568"));
    QTemporaryDir backups;
    QVERIFY(backups.isValid());
    ops::FleetSettings s;
    s.sync = true;
    s.backupDir = backups.path();
    s.callWaitMs = 60000;
    s.serverPortLast = lastPort;
    fleet::Key a = fleetKey(QStringLiteral("Дом А"), QStringLiteral("89031234567"));
    fleet::Key b = fleetKey(QStringLiteral("Дом Б"), QStringLiteral("89031234568"));
    a.numbers = b.numbers = fileList();
    a.listPath = b.listPath = QStringLiteral("list.csv");
    ops::FleetRunOp run(w.f.engine(), {a, b}, s, QString());
    QVERIFY2(w.run(run, 60 * 60000), qPrintable(w.f.logLines().join(u'\n')));
    QCOMPARE(held(w.line->key("89031234567")), lateBefore);  // А is never changed
    if (lastPort == 0) {
        // А's call was taken: Б's turn kept what it read and wrote nothing.
        // Б's own call then came during А's second turn, which wrote nothing
        // either: neither key is reported done.
        QCOMPARE(run.rows().at(0).result, fleet_report::kUnchecked);
        QCOMPARE(run.rows().at(1).result, fleet_report::kUnchecked);
        QCOMPARE(run.rows().at(1).message, QStringLiteral("мог позвонить «Дом А»; ключ не изменен"));
        QVERIFY(!run.rows().at(1).backup.isEmpty());
        QVERIFY(QFile::exists(run.rows().at(1).backup));
        // Those backups are kept aside: no later night takes them for the
        // sites' keys ("подключился другой ключ" for the real key).
        QCOMPARE(ops::newestBackup(backups.path(), QStringLiteral("Дом А")), QString());
        QCOMPARE(ops::newestBackup(backups.path(), QStringLiteral("Дом Б")), QString());
        QCOMPARE(held(w.line->key("89031234568")), slowBefore);
        CHECK_OUTCOME(run, ops::Outcome::Differs);
    } else {
        // Each turn named its own port; А's call found no server.
        QStringList smsPorts;
        for (const QByteArray& write : w.line->takeWrites())
            if (write.startsWith("ONLINE "))
                smsPorts << QString::fromLatin1(write.mid(write.lastIndexOf(':') + 1, 4));
        QCOMPARE(smsPorts.mid(0, 3), (QStringList{"2020", "2021", "2022"}));
        QCOMPARE(run.rows().at(0).result, fleet_report::kNotJoined);
        QCOMPARE(run.rows().at(1).result, fleet_report::kDone);
        QCOMPARE(held(w.line->key("89031234568")), (QStringList{"89990000001", "89990000002"}));
    }
}

void OpsFleetTest::aCallBeforeTheSmsWasTakenIsRefused()
{
    // The network takes every SMS 20 s after its text. А's slow SMS brings
    // its call while Б's SMS is still waiting for its "+CMGS": both keys have
    // device number 1, as the file says, so only the order tells them apart.
    // А's CONNECT is closed; Б, called once its SMS is taken, is synced.
    sim::FleetKey late = simKey("89031234567");
    late.late = true;
    FleetWorld w({late, simKey("89031234568")}, [](sim::Options& o) {
        o.smsConfirmDelayMs = 20000;
        o.lateCallMs = 55000;
    });
    const QStringList lateBefore = held(w.line->key("89031234567"));
    ops::FleetSettings s;
    s.sync = true;
    s.callWaitMs = 60000;
    s.retries = 0;
    fleet::Key a = fleetKey(QStringLiteral("Дом А"), QStringLiteral("89031234567"));
    fleet::Key b = fleetKey(QStringLiteral("Дом Б"), QStringLiteral("89031234568"));
    a.numbers = b.numbers = fileList();
    a.listPath = b.listPath = QStringLiteral("list.csv");
    a.deviceNumber = b.deviceNumber = 1;
    ops::FleetRunOp run(w.f.engine(), {a, b}, s, QString());
    QVERIFY2(w.run(run, 60 * 60000), qPrintable(w.f.logLines().join(u'\n')));
    const QStringList log = w.f.logLines();
    QVERIFY2(log.contains(QStringLiteral("Соединение отклонено: этот ключ не вызывался")), qPrintable(log.join(u'\n')));
    QCOMPARE(run.rows().at(0).result, fleet_report::kNotJoined);
    QCOMPARE(run.rows().at(1).result, fleet_report::kDone);
    QCOMPARE(held(w.line->key("89031234567")), lateBefore);
    QCOMPARE(held(w.line->key("89031234568")), (QStringList{"89990000001", "89990000002"}));
}

void OpsFleetTest::theFilesDeviceNumberIsChecked_data()
{
    QTest::addColumn<int>("inFile");  // -1: the file gives none
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("message");
    QTest::newRow("none given") << -1 << fleet_report::kDone << QString();
    QTest::newRow("the same") << 7 << fleet_report::kDone << QString();
    QTest::newRow("another") << 8 << fleet_report::kRefused
                             << QStringLiteral("подключился другой ключ: номер устройства 7, в файле объектов 8");
}

void OpsFleetTest::theFilesDeviceNumberIsChecked()
{
    QFETCH(int, inFile);
    QFETCH(QString, result);
    QFETCH(QString, message);
    sim::FleetKey seven = simKey("89031234567");
    seven.deviceNumber = 7;
    FleetWorld w({seven});
    const QStringList before = held(w.line->key("89031234567"));
    ops::FleetSettings s;
    s.sync = true;
    s.callWaitMs = 5000;
    fleet::Key k = fleetKey(QStringLiteral("Дом 7"), QStringLiteral("89031234567"));
    k.numbers = fileList();
    k.listPath = QStringLiteral("list.csv");
    k.deviceNumber = inFile;
    ops::FleetRunOp run(w.f.engine(), {k}, s, QString());
    QVERIFY(w.run(run, 30 * 60000));
    QCOMPARE(run.rows().at(0).result, result);
    QCOMPARE(run.rows().at(0).message, message);
    const QStringList synced{"89990000001", "89990000002"};
    QCOMPARE(held(w.line->key("89031234567")), result == fleet_report::kDone ? synced : before);
}

void OpsFleetTest::aModemFallingSilentEndsTheRunWithoutBlamingAKey_data()
{
    QTest::addColumn<QString>("silentFrom");
    QTest::addColumn<int>("callWaitMs");
    QTest::addColumn<QString>("logged");  // a line the log holds, or ""
    const int sends = sendsOfOneTurn();
    QVERIFY(sends > 2);
    // "Б"'s second command to the key: its backup under way.
    QTest::newRow("mid-turn") << QStringLiteral("AT+CIPSEND:%1").arg(sends + 2) << 120000 << QString();
    // The run's first goodbye closes too; "А"'s tear-down is the second.
    QTest::newRow("at the tear-down before") << QStringLiteral("AT+CIPCLOSE:2") << 120000 << QString();
    QTest::newRow("SMS unconfirmed") << QStringLiteral("AT+CMGS:2") << 120000
                                     << QStringLiteral("Модем не подтвердил отправку SMS ключу за 60 секунд");
    // The call wait ends first: an SMS not confirmed by then is still the modem's failure.
    QTest::newRow("SMS unconfirmed, short call wait") << QStringLiteral("AT+CMGS:2") << 30000
                                                      << QStringLiteral("Модем не подтвердил отправку SMS ключу за 30 секунд");
}

void OpsFleetTest::aModemFallingSilentEndsTheRunWithoutBlamingAKey()
{
    QFETCH(QString, silentFrom);
    QFETCH(int, callWaitMs);
    QFETCH(QString, logged);
    FleetWorld w({simKey("89031234567"), simKey("89031234568"), simKey("89031234569")}, silentFrom);
    ops::FleetSettings s;
    s.callWaitMs = callWaitMs;
    s.modemGiveUpMs = 3 * 60000;
    ops::FleetRunOp run(w.f.engine(),
                        {fleetKey("А", "89031234567"), fleetKey("Б", "89031234568"), fleetKey("В", "89031234569")}, s,
                        QString());
    QVERIFY2(w.run(run, 60 * 60000), qPrintable(w.f.logLines().join(u'\n')));
    CHECK_OUTCOME(run, ops::Outcome::NoAnswer);
    QVERIFY(run.modemFailed());
    const QList<fleet_report::Row>& rows = run.rows();
    QCOMPARE(rows.at(0).result, fleet_report::kDone);
    for (const fleet_report::Row& r : {rows.at(1), rows.at(2)}) {
        QCOMPARE(r.result, fleet_report::kSkipped);
        QCOMPARE(r.message, QStringLiteral("модем не отвечает"));
    }
    if (!logged.isEmpty())
        QVERIFY2(w.f.logLines().contains(logged), qPrintable(w.f.logLines().join(u'\n')));
}

void OpsFleetTest::aTearDownLeftUnfinishedByASilentModemEndsTheNextTurn()
{
    // The modem falls silent in "А"'s tear-down and stays so past every wait
    // of it; "Б"'s turn then finds the server's steps still under way.
    FleetWorld w({simKey("89031234567"), simKey("89031234568")}, QStringLiteral("AT+CIPCLOSE"));
    ops::FleetTurnOp first(w.f.engine(), fleetKey("А", "89031234567"), ops::FleetSettings{});
    QVERIFY(w.run(first, 10 * 60000));
    QCOMPARE(first.outcome().result, fleet_report::kDone);
    QVERIFY(first.outcome().modemDown);
    QVERIFY(!first.outcome().modemFault);
    w.line->run(2 * 60000);
    QVERIFY(!EngineInsideForTests::of(w.f.engine()).Modem().idle());  // the tear-down never ended
    ops::FleetTurnOp second(w.f.engine(), fleetKey("Б", "89031234568"), ops::FleetSettings{});
    QVERIFY2(w.run(second, 10 * 60000), qPrintable(w.f.logLines().join(u'\n')));
    QVERIFY(second.outcome().modemFault);
    QCOMPARE(second.outcome().result, fleet_report::kSkipped);
    QCOMPARE(second.outcome().message, QStringLiteral("модем не отвечает"));
}

void OpsFleetTest::aConfirmedSmsLeavesTheWholeCallWait()
{
    // The key calls 90 s after its SMS, past the SMS's own wait: the modem
    // said "+CMGS", and the call is awaited to the end of its wait.
    sim::FleetKey slow = simKey("89031234567");
    slow.slow = true;
    FleetWorld w({slow});
    ops::FleetRunOp run(w.f.engine(), {fleetKey("А", "89031234567")}, ops::FleetSettings{}, QString());
    QVERIFY(w.run(run, 10 * 60000));
    CHECK_OUTCOME(run, ops::Outcome::Done);
    QCOMPARE(run.rows().at(0).result, fleet_report::kDone);
}

void OpsFleetTest::aStopWithTheModemSilentMidTurnWaitsBriefly()
{
    // Stopped while "Б"'s command is unanswered by a modem fallen silent: the
    // command is given up after the stop's grace, the tear-down's first
    // answer awaited briefly, and the goodbye goes out unanswered.
    const int sends = sendsOfOneTurn();
    QVERIFY(sends > 2);
    FleetWorld w({simKey("89031234567"), simKey("89031234568")}, QStringLiteral("AT+CIPSEND:%1").arg(sends + 2));
    ops::FleetRunOp run(w.f.engine(), {fleetKey("А", "89031234567"), fleetKey("Б", "89031234568")}, ops::FleetSettings{},
                        QString());
    run.start();
    int sent = 0;
    QVERIFY(w.line->runUntil([&] { return (sent += w.count("AT+CIPSEND")) >= sends + 2; }, 10 * 60000));
    w.line->run(1000);
    run.cancel();
    const qint64 stoppedAt = w.f.clockMs;
    QVERIFY(w.line->runUntil([&] { return run.isFinished(); }, 60000));
    CHECK_OUTCOME(run, ops::Outcome::Cancelled);
    const qint64 took = w.f.clockMs - stoppedAt;
    // The stop's grace (2 s) and the first answer's wait (2 s), not the command's nor the tear-down's.
    QVERIFY2(took <= kStopGraceMs + kStopAnswerMs + 1000, qPrintable(QString::number(took)));
    QCOMPARE(run.rows().at(0).result, fleet_report::kDone);
    QCOMPARE(run.rows().at(1).result, fleet_report::kInterrupted);
    const QList<QByteArray> writes = w.line->takeWrites();
    for (const char* command : modem_script::kGoodbye)
        QVERIFY2(writes.contains(QByteArray(command)), command);
}

void OpsFleetTest::theSyncPlansFromTheBackupsReads_data()
{
    QTest::addColumn<int>("kept");     // of the key's 25 numbers, the first this many stay in the file
    QTest::addColumn<int>("added");    // new numbers in the file
    QTest::addColumn<int>("reads");    // the list's reads of the whole turn
    // The backup's two agreeing reads give the plan; the key, unchanged in
    // between, is read again only to check the changes.
    QTest::newRow("two out, three in") << 23 << 3 << 3;
    QTest::newRow("the file equals the key") << 25 << 0 << 2;
}

void OpsFleetTest::theSyncPlansFromTheBackupsReads()
{
    QFETCH(int, kept);
    QFETCH(int, added);
    QFETCH(int, reads);
    sim::FleetKey held = simKey("89031234567");
    held.fill = 0;
    fleet::Key key = fleetKey(QStringLiteral("Дом 1"), QStringLiteral("89031234567"));
    key.listPath = QStringLiteral("дом1.csv");
    for (int i = 0; i < 25; ++i) {
        const QByteArray digits = "91610000" + QByteArray::number(10 + i);
        held.numbers << sim::StartNumber{digits, i + 1};
        if (i < kept)
            key.numbers << KeyNumber{u'8' + QString::fromLatin1(digits), i + 1};
    }
    for (int i = 0; i < added; ++i)
        key.numbers << KeyNumber{QStringLiteral("892600000%1").arg(10 + i), 100 + i};
    FleetWorld w({held});
    ops::FleetSettings s;
    s.sync = true;
    ops::FleetRunOp run(w.f.engine(), {key}, s, QString());
    QVERIFY(w.run(run, 10 * 60000));
    CHECK_OUTCOME(run, ops::Outcome::Done);
    const fleet_report::Row& row = run.rows().at(0);
    QCOMPARE(row.result, fleet_report::kDone);
    QCOMPARE(row.removed, QString::number(25 - kept));
    QCOMPARE(row.added, QString::number(added));
    QStringList inKey;
    for (const sim::DeviceCore::Number& n : w.line->key("89031234567")->numbers())
        inKey << u'8' + QString::fromLatin1(n.digits) + u'/' + QString::number(n.apartment);
    QStringList inFile;
    for (const KeyNumber& n : key.numbers)
        inFile << n.number + u'/' + QString::number(n.apartment);
    QCOMPARE(inKey, inFile);
    const QList<QByteArray> writes = w.line->takeWrites();
    const auto count = [&](const QByteArray& command) {
        return std::count_if(writes.begin(), writes.end(), [&](const QByteArray& b) { return b.startsWith(command); });
    };
    QCOMPARE(count("READ"), reads);
    QCOMPARE(count("CONFR"), 2);  // one agreeing read of the block: the key checked and backed up
}

QTEST_MAIN(OpsFleetTest)
#include "test_ops_fleet.moc"
