// A fleet's run on the simulated modem with the engine's fake clock: a modem
// that fails is probed again every minute and its keys are given up after
// the time allowed; keys that do not join are tried again after the others;
// a modem that falls silent ends the run without blaming a key.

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
    // silentFrom: the simulated modem falls silent at this command ("AT+CMGS:2").
    explicit FleetWorld(const QList<sim::FleetKey>& keys, const QString& silentFrom = {})
    {
        sim::Options o;
        o.role = sim::RoleKind::Modem;
        o.connectDelayMs = 200;
        o.fleet = keys;
        if (!silentFrom.isEmpty()) {
            const qsizetype colon = silentFrom.lastIndexOf(u':');
            o.silentFrom = colon < 0 ? silentFrom : silentFrom.left(colon);
            o.silentFromCount = colon < 0 ? 1 : silentFrom.mid(colon + 1).toInt();
        }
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
    void aModemFallingSilentEndsTheRunWithoutBlamingAKey_data();
    void aModemFallingSilentEndsTheRunWithoutBlamingAKey();
    void aTearDownLeftUnfinishedByASilentModemEndsTheNextTurn();
    void aConfirmedSmsLeavesTheWholeCallWait();
    void aStopWithTheModemSilentMidTurnWaitsBriefly();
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
    QVERIFY(w.f.engine().core().Modem_step != 0);  // the tear-down never ended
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
    for (const char* command : {"AT+CIPCLOSE\r", "AT+CIPSHUT\r", "AT+CGATT=0\r"})
        QVERIFY2(writes.contains(QByteArray(command)), command);
}

QTEST_MAIN(OpsFleetTest)
#include "test_ops_fleet.moc"
