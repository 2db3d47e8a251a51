// A fleet's run on the simulated modem with the engine's fake clock: a modem
// that fails is probed again every minute and its keys are given up after
// the time allowed; keys that do not join are tried again after the others;
// a key's sync plans from the backup's reads of its list.

#include "support/engine_fixture.h"
#include "support/ops_world.h"
#include "support/sim_line.h"

#include "engine/ops/fleet_ops.h"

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

struct FleetWorld {
    explicit FleetWorld(const QList<sim::FleetKey>& keys)
    {
        sim::Options o;
        o.role = sim::RoleKind::Modem;
        o.connectDelayMs = 200;
        o.fleet = keys;
        line = std::make_unique<SimLine>(f, o);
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
    EngineFixture f;
    std::unique_ptr<SimLine> line;
};
}  // namespace

class OpsFleetTest : public QObject {
    Q_OBJECT
private slots:
    void aFailedModemIsProbedAgainThenGivenUp();
    void keysThatDidNotJoinAreTriedAgainAfterTheOthers();
    void fiveKeysInARowNotJoiningGetTheModemChecked();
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
    ops::FleetRunOp run(w.f.engine(), {fleetKey("А", "89031234567"), fleetKey("Б", "89031234568")}, s, QString());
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
