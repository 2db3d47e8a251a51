// The modem server on its own: chunks go in as the analysis pass hands them
// over, and what it wrote, logged, armed and emitted comes out of a recording
// host. No engine, no line, no clock.

#include "engine/key_events.h"
#include "engine/link/modem_script.h"
#include "engine/link/modem_server.h"
#include "engine/serial/chunk.h"
#include "support/modem_server_access.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <map>
#include <utility>

namespace {
using Step = ModemServer::Step;
using Wait = ModemServer::Wait;

// What the server did to the engine around it.
class RecordingHost : public ModemServer::Host {
public:
    QList<QByteArray> sent;  // commands, and "<pause N>" where a pause was queued
    QStringList logged;
    int keyLeftCount = 0;
    QString apnAuthText = QStringLiteral("internet.tele2.ru");
    QString apnText = QStringLiteral("internet.tele2.ru");
    void send(const QByteArray& bytes) override { sent << bytes; }
    void pause(int ms) override { sent << "<pause " + QByteArray::number(ms) + ">"; }
    void log(const QString& line) override { logged << line; }
    void keyLeft() override { ++keyLeftCount; }
    QString apnAuth() const override { return apnAuthText; }
    QString apn() const override { return apnText; }
    QList<QByteArray> takeSent() { return std::exchange(sent, {}); }
    QStringList takeLog() { return std::exchange(logged, {}); }
};

Chunk chunkOf(const QByteArray& bytes)
{
    Chunk chunk;
    chunk.received = int(std::min<qsizetype>(bytes.size(), Chunk::Size));
    std::memcpy(chunk.bytes, bytes.constData(), std::size_t(chunk.received));
    return chunk;
}

// The server's rows of one analysis pass, in their order.
void pass(ModemServer& server, const QByteArray& bytes)
{
    const Chunk chunk = chunkOf(bytes);
    server.Check_modem_ip(chunk);
    server.Check_server_error(chunk);
    server.Check_server_up(chunk);
    server.Modem_step_run(chunk);
}

LinkSettings settings()
{
    return LinkSettings{QStringLiteral("89121234567"), QStringLiteral("9973"), QStringLiteral("2021")};
}

struct Server {
    RecordingHost host;
    KeyEvents events;
    qint64 now = 0;  // the clock, moved only when a wait runs out
    Scheduler scheduler{[this] { return now; }, [](const std::function<void()>& action) { action(); }, 100};
    ModemServer server{host, events, scheduler};

    bool armed(Wait wait) const { return server.wait(wait).armed(); }
    // How long the wait was armed for (-1: not armed).
    int armedMs(Wait wait) const { return armed(wait) ? int(server.wait(wait).due() - now) : -1; }
    void arm(Wait wait, int ms) { ModemServerTestAccess::arm(server, wait, ms); }
    // The wait runs out: it is disarmed, then its action runs.
    void expire(Wait wait)
    {
        QVERIFY(armed(wait));
        now = std::max(now, server.wait(wait).due());
        scheduler.look();
        QVERIFY(!armed(wait) || server.wait(wait).due() > now);
    }
};
} // namespace

class ModemServerTest : public QObject {
    Q_OBJECT
private slots:
    void scriptStepByStep();
    void tearDownRunsToIdle();
    void startFailureOnlyWhileStarting_data();
    void startFailureOnlyWhileStarting();
    void silenceInEachPhase_data();
    void silenceInEachPhase();
    void smsTakenBeforeConnect_data();
    void smsTakenBeforeConnect();
    void waitsEndWithThePortOrTheConnection();
    void badServerPortStartsWithThePortInForce();
};

void ModemServerTest::scriptStepByStep()
{
    Server s;
    QSignalSpy started(&s.events, &KeyEvents::serverStarted);
    s.server.Start(settings());
    QCOMPARE(s.host.takeSent(), QList<QByteArray>{"AT\r"});
    QCOMPARE(s.server.step(), Step::ModemAnswer);
    QCOMPARE(s.server.serverState(), LinkState::Server::Starting);
    QCOMPARE(s.armedMs(Wait::Answer), 30000);

    const QByteArray ok("\r\nOK\r\n");
    struct Row {
        QByteArray reply;
        QList<QByteArray> sent;
        Step next;
        QStringList log;
    };
    const QList<Row> rows{
        {ok, {"ATE0\r"}, Step::EchoOffAnswer, {}},
        {ok, {"AT+CGATT=1\r"}, Step::AttachAnswer, {QStringLiteral("Идет запуск сервера. Ждите...")}},
        {ok, {"AT+CIPCSGP=1,\"internet.tele2.ru\"\r"}, Step::ApnAuthAnswer, {}},
        {ok, {"AT+CNMI=2,2,2,0,0\r"}, Step::SmsToLineAnswer, {}},
        {ok, {"AT+CIPHEAD=1\r"}, Step::HeadersAnswer, {}},
        {ok, {"AT+CGDCONT=1,\"IP\",\"internet.tele2.ru\"\r"}, Step::ContextAnswer, {}},
        {ok, {"AT+CMGF=1\r"}, Step::SmsModeAnswer, {}},
        {ok, {"AT+CIPSERVER=1,2021\r"}, Step::ServerOk, {}},
        {ok, {}, Step::ServerOk, {}},
        {"\r\nSERVER OK\r\n", {"AT+CIFSR\r"}, Step::OwnAddress, {QStringLiteral("Сервер запущен")}},
        {"\r\n10.64.12.7\r\n", {"AT\r"}, Step::SmsReady, {}},
        {ok, {"AT+CMGS=\"89121234567\"\r", "<pause 100>", "ONLINE 9973 10.64.12.7:2021\x1A\r"}, Step::KeyCall,
         {QStringLiteral("Идет соединение с устройством. Ждите...")}},
    };
    for (const Row& row : rows) {
        ModemServerTestAccess::disarm(s.server, Wait::Answer);
        pass(s.server, row.reply);
        QCOMPARE(s.host.takeSent(), row.sent);
        QCOMPARE(s.server.step(), row.next);
        QCOMPARE(s.host.takeLog(), row.log);
        // Every command sent arms the wait for its answer; none is armed for
        // a chunk that moved nothing.
        QCOMPARE(s.armed(Wait::Answer), !row.sent.isEmpty());
    }
    QCOMPARE(started.count(), 1);
    QCOMPARE(s.server.serverState(), LinkState::Server::Running);
    QCOMPARE(s.server.modemIp(), QByteArray("10.64.12.7"));
    // The SMS's confirmation is awaited at most 60 s, the key's call 120 s.
    QCOMPARE(s.armedMs(Wait::Answer), 60000);
    QCOMPARE(s.armedMs(Wait::KeyCall), 120000);
    QVERIFY(s.server.awaitingCall());
    pass(s.server, "\r\n+CMGS: 17\r\n\r\nOK\r\n");
    QVERIFY(!s.armed(Wait::Answer));  // the SMS is on its way
    QVERIFY(s.host.takeSent().isEmpty());
    QCOMPARE(s.server.step(), Step::KeyCall);
}

void ModemServerTest::tearDownRunsToIdle()
{
    Server s;
    QSignalSpy stopped(&s.events, &KeyEvents::serverStopped);
    ModemServerTestAccess::place(s.server, Step::KeyCall, LinkState::Server::Running, true);
    s.arm(Wait::KeyCall, 1000);
    s.server.Modem_tear_down();
    QCOMPARE(s.host.takeSent(), QList<QByteArray>{"AT\r"});
    QCOMPARE(s.host.keyLeftCount, 1);
    QVERIFY(!s.armed(Wait::KeyCall));
    QVERIFY(s.server.tearingDown());
    const QList<QByteArray> closing = QList<QByteArray>{modem_script::kAttention} +
                                      QList<QByteArray>(modem_script::kGoodbye.begin(), modem_script::kGoodbye.end());
    QList<QByteArray> sent;
    for (int i = 0; i < closing.size() && !s.server.idle(); ++i) {
        pass(s.server, "\r\nOK\r\n");
        sent += s.host.takeSent();
    }
    QCOMPARE(sent, closing);
    QVERIFY(s.server.idle());
    QCOMPARE(s.server.serverState(), LinkState::Server::None);
    QCOMPARE(s.host.takeLog(), QStringList({QStringLiteral("Устройство разъединено"), QStringLiteral("Сервер остановлен")}));
    QVERIFY(!s.armed(Wait::Answer));
    QCOMPARE(stopped.count(), 1);
    pass(s.server, "\r\nOK\r\n");  // idle: nothing more
    QVERIFY(s.host.takeSent().isEmpty());
}

void ModemServerTest::startFailureOnlyWhileStarting_data()
{
    QTest::addColumn<LinkState::Server>("state");
    QTest::addColumn<bool>("fails");
    QTest::newRow("starting") << LinkState::Server::Starting << true;
    QTest::newRow("running") << LinkState::Server::Running << false;
    QTest::newRow("none") << LinkState::Server::None << false;
}

void ModemServerTest::startFailureOnlyWhileStarting()
{
    QFETCH(LinkState::Server, state);
    QFETCH(bool, fails);
    Server s;
    QSignalSpy failed(&s.events, &KeyEvents::serverFailed);
    ModemServerTestAccess::place(s.server, Step::ContextAnswer, state);
    pass(s.server, "\r\nERROR\r\n");
    QCOMPARE(failed.count(), fails ? 1 : 0);
    if (fails) {
        // The tear-down's first step runs in the same pass.
        QCOMPARE(s.host.takeSent(), QList<QByteArray>{"AT\r"});
        QCOMPARE(s.server.step(), Step::CloseReady);
        QCOMPARE(s.server.serverState(), LinkState::Server::None);
        QCOMPARE(s.host.takeLog(), QStringList{QStringLiteral("Не удается запустить сервер")});
    } else {
        // An ERROR is an answer like any other: the script goes on.
        QCOMPARE(s.host.takeSent(), QList<QByteArray>{"AT+CMGF=1\r"});
        QCOMPARE(s.server.step(), Step::SmsModeAnswer);
        QCOMPARE(s.server.serverState(), state);
    }
}

void ModemServerTest::silenceInEachPhase_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QList<QByteArray>>("sent");  // after the wait ran out
    QTest::addColumn<Step>("after");
    QTest::newRow("bring-up") << Step::AttachAnswer << QList<QByteArray>{"AT\r"} << Step::TearDownAnswer;
    QTest::newRow("waiting for SERVER OK") << Step::ServerOk << QList<QByteArray>{"AT\r"} << Step::TearDownAnswer;
    QTest::newRow("tear-down") << Step::CloseAnswer << QList<QByteArray>{} << Step::CloseAnswer;
}

void ModemServerTest::silenceInEachPhase()
{
    // A silent bring-up tears down; a silent tear-down says so once and stays
    // where it is, with no new wait.
    QFETCH(Step, step);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(Step, after);
    Server s;
    QSignalSpy silent(&s.events, &KeyEvents::modemSilent);
    ModemServerTestAccess::place(s.server, step, LinkState::Server::Starting);
    s.server.Await_modem();
    s.expire(Wait::Answer);
    QCOMPARE(s.host.takeLog(), QStringList{QStringLiteral("Модем не отвечает")});
    QCOMPARE(silent.count(), 1);
    QCOMPARE(s.host.takeSent(), sent);
    QCOMPARE(s.server.step(), after);
    QCOMPARE(s.armed(Wait::Answer), !sent.isEmpty());
}

void ModemServerTest::smsTakenBeforeConnect_data()
{
    QTest::addColumn<bool>("confirmedEarlier");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("confirmed in an earlier chunk") << true << QByteArray("\r\nCONNECT\r\n") << true;
    QTest::newRow("+CMGS, then CONNECT") << false << QByteArray("\r\n+CMGS: 1\r\n\r\nCONNECT\r\n") << true;
    QTest::newRow("CONNECT, then +CMGS") << false << QByteArray("\r\nCONNECT\r\n\r\n+CMGS: 1\r\n") << false;
    QTest::newRow("CONNECT alone") << false << QByteArray("\r\nCONNECT\r\n") << false;
}

void ModemServerTest::smsTakenBeforeConnect()
{
    QFETCH(bool, confirmedEarlier);
    QFETCH(QByteArray, chunk);
    QFETCH(bool, accepted);
    Server s;
    ModemServerTestAccess::place(s.server, Step::KeyCall, LinkState::Server::Running, confirmedEarlier);
    QCOMPARE(s.server.Sms_accepted_before_connect(chunkOf(chunk)), accepted);
    // A "+CMGS" counts for the rest of the turn, whatever came before it.
    const bool confirmedNow = confirmedEarlier || chunk.contains("+CMGS");
    QCOMPARE(s.server.Sms_accepted_before_connect(chunkOf("\r\nCONNECT\r\n")), confirmedNow);
    // Outside the call's step a "+CMGS" is no confirmation of a call-in SMS.
    Server other;
    ModemServerTestAccess::place(other.server, Step::Idle, LinkState::Server::Running);
    QVERIFY(!other.server.Sms_accepted_before_connect(chunkOf("\r\n+CMGS: 1\r\n\r\nCONNECT\r\n")));
}

void ModemServerTest::waitsEndWithThePortOrTheConnection()
{
    Server s;
    ModemServerTestAccess::place(s.server, Step::KeyCall, LinkState::Server::Running, true);
    s.arm(Wait::Answer, 1);
    s.arm(Wait::KeyCall, 1);
    QVERIFY(s.server.awaitingCall());
    s.server.Port_gone();
    QVERIFY(!s.armed(Wait::Answer));
    QVERIFY(!s.armed(Wait::KeyCall));
    QVERIFY(!s.server.awaitingCall());

    // The key's connection closed: the tear-down's next step runs without
    // an "AT" of its own, and the call is no longer awaited.
    s.arm(Wait::KeyCall, 1);
    s.server.Connection_closed();
    QVERIFY(s.host.takeSent().isEmpty());
    QCOMPARE(s.server.step(), Step::TearDownAnswer);
    QVERIFY(!s.armed(Wait::KeyCall));
    pass(s.server, "\r\nCLOSED\r\n");
    QCOMPARE(s.host.takeSent(), QList<QByteArray>{"AT\r"});
    QCOMPARE(s.server.step(), Step::CloseReady);
}

void ModemServerTest::badServerPortStartsWithThePortInForce()
{
    Server s;
    s.server.setServerPort(3030);
    LinkSettings bad = settings();
    bad.serverPort = QStringLiteral("20x0");
    QVERIFY_THROWS_EXCEPTION(std::exception, s.server.Start(bad));
    QCOMPARE(s.host.takeSent(), QList<QByteArray>{"AT\r"});
    QCOMPARE(s.server.step(), Step::ModemAnswer);
    QCOMPARE(s.server.serverPort(), 3030);
    QCOMPARE(s.server.settings().deviceNumber, bad.deviceNumber);
}

QTEST_MAIN(ModemServerTest)
#include "test_modem_server.moc"
