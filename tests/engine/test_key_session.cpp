// What a job sees of the engine: the session's verbs put the right bytes on
// the line, its view of the link and of the modem's steps says what the
// engine is doing, Connect tells what it did, and each wait is a wait of its
// own.

#include "support/engine_fixture.h"

#include "engine/key_session.h"
#include "engine/ops/key_operation.h"
#include "support/modem_server_access.h"
#include "support/port_watcher_access.h"

#include <QtTest>

// Registering these enums with Qt's meta-type system is what lets them serve as QTest data columns
// and be read back with QFETCH; each enum used as a column needs its own line here.
Q_DECLARE_METATYPE(KeySession::ConnectReply)
Q_DECLARE_METATYPE(KeySession::ModemSteps)
Q_DECLARE_METATYPE(ModemServer::Step)
Q_DECLARE_METATYPE(LinkState::Server)

namespace {
// An engine whose polling found the key on the cable (or a modem).
void findLink(EngineFixture& f, bool modem)
{
    // The first tick only opens the port, and the second sends the probe. The delivered answer
    // then decides the link: an "OK" reply means a modem, and the key's word means the cable.
    f.openPort();
    f.openPort();  // first probe
    f.deliver(modem ? QByteArray("AT\r\r\nOK\r\n") : QByteArray("VELTORA\r\n"));
    f.openPort();
    // Emptying the writes and the log here leaves only the bytes and lines of the test's own call
    // for the checks that follow.
    f.takeWrites();
    f.takeLog();
}
}  // namespace

// Each slot is one test. A slot ending in _data supplies the rows that its namesake runs once per
// row.
class KeySessionTest : public QObject {
    Q_OBJECT
private slots:
    void connectSaysWhatItDid_data();
    void connectSaysWhatItDid();
    void modemSteps_data();
    void modemSteps();
    void modemAndKeyVerbsSendTheirCommands_data();
    void modemAndKeyVerbsSendTheirCommands();
    void goodbyeStepsNameWhatTheySend();
    void eachWaitIsItsOwn();
    void linkFollowsTheProbe();
};

void KeySessionTest::connectSaysWhatItDid_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<LinkState::Server>("serverState");
    QTest::addColumn<ModemServer::Step>("modemStep");
    QTest::addColumn<QString>("number");
    QTest::addColumn<KeySession::ConnectReply>("reply");
    QTest::addColumn<QByteArray>("sent");
    using R = KeySession::ConnectReply;
    using V = LinkState::Server;
    using St = ModemServer::Step;
    // The rows trace Connect's order of checks. A ready key answers AlreadyConnected before
    // anything else, even behind the modem with a good number. Next, a cable link re-sends "CONFO"
    // whatever the number. Only then does the modem path refuse a server under way or a bad
    // number, and a good number starts the bring-up with "AT\r".
    QTest::newRow("key ready") << false << true << V::None << St::Idle << "" << R::AlreadyConnected << QByteArray();
    QTest::newRow("key ready behind the modem") << true << true << V::Running << St::Idle << "89121234567" << R::AlreadyConnected
                                                << QByteArray();
    QTest::newRow("cable asks again") << false << false << V::None << St::Idle << "8912" << R::KeyAskedAgain << QByteArray("CONFO");
    QTest::newRow("server under way") << true << false << V::Starting << St::AttachAnswer << "89121234567" << R::Refused << QByteArray();
    QTest::newRow("no number") << true << false << V::None << St::Idle << "00000000000" << R::Refused << QByteArray();
    QTest::newRow("short number") << true << false << V::None << St::Idle << "8912" << R::Refused << QByteArray();
    QTest::newRow("bring-up") << true << false << V::None << St::Idle << "89121234567" << R::BringUpStarted << QByteArray("AT\r");
    // A tear-down that fell silent leaves its steps but no server: Connect
    // starts afresh.
    QTest::newRow("over an unfinished tear-down") << true << false << V::None << St::CloseReady << "89121234567" << R::BringUpStarted
                                                  << QByteArray("AT\r");
}

void KeySessionTest::connectSaysWhatItDid()
{
    QFETCH(bool, modem);
    QFETCH(bool, ready);
    QFETCH(LinkState::Server, serverState);
    QFETCH(ModemServer::Step, modemStep);
    QFETCH(QString, number);
    QFETCH(KeySession::ConnectReply, reply);
    QFETCH(QByteArray, sent);
    EngineFixture f;
    // The link is found first, and then readiness and the modem server's step and state are
    // forced. This lets each row reach Connect from a state that polling alone might not produce.
    findLink(f, modem);
    PortWatcherTestAccess::setDeviceReady(*f->Watcher, ready);
    ModemServerTestAccess::place(f->Modem(), modemStep, serverState);
    KeySession session(f.engine());
    QCOMPARE(session.connect(LinkSettings{number, QStringLiteral("9973"), QStringLiteral("2020")}), reply);
    // The findLink call already took the earlier writes, so this holds only what Connect itself
    // put on the line.
    QCOMPARE(f.line().written(), sent);
}

void KeySessionTest::modemSteps_data()
{
    QTest::addColumn<ModemServer::Step>("step");
    QTest::addColumn<KeySession::ModemSteps>("steps");
    using S = KeySession::ModemSteps;
    using St = ModemServer::Step;
    // The rows test the ends of each band of steps. ModemAnswer and KeyCall both count as bringing
    // up, and TearDownAnswer and ShutAnswer both count as tearing down.
    QTest::newRow("idle") << St::Idle << S::Idle;
    QTest::newRow("first of the bring-up") << St::ModemAnswer << S::BringingUp;
    QTest::newRow("awaiting the call") << St::KeyCall << S::BringingUp;
    QTest::newRow("first of the tear-down") << St::TearDownAnswer << S::TearingDown;
    QTest::newRow("last of the tear-down") << St::ShutAnswer << S::TearingDown;
}

void KeySessionTest::modemSteps()
{
    QFETCH(ModemServer::Step, step);
    QFETCH(KeySession::ModemSteps, steps);
    EngineFixture f;
    // The server state is left at None, so the answer can depend only on the step.
    ModemServerTestAccess::place(f->Modem(), step, LinkState::Server::None);
    QCOMPARE(KeySession(f.engine()).modemSteps(), steps);
}

void KeySessionTest::modemAndKeyVerbsSendTheirCommands_data()
{
    QTest::addColumn<int>("verb");
    QTest::addColumn<QByteArray>("sent");
    // Verb 0 is a key verb and needs the cable link, while 1 and 2 talk to the modem; the next
    // test finds the link accordingly. Unlike the probe's "CONFO", each of these commands ends in
    // a carriage return.
    QTest::newRow("let the key go") << 0 << QByteArray("CONFC\r");
    QTest::newRow("is the modem there") << 1 << QByteArray("AT\r");
    QTest::newRow("the modem's signal") << 2 << QByteArray("AT+CSQ\r");
}

void KeySessionTest::modemAndKeyVerbsSendTheirCommands()
{
    QFETCH(int, verb);
    QFETCH(QByteArray, sent);
    EngineFixture f;
    findLink(f, verb != 0);
    KeySession session(f.engine());
    if (verb == 0)
        session.releaseKey();
    else if (verb == 1)
        session.askModem();
    else
        session.askSignal();
    QCOMPARE(f.line().written(), sent);
}

void KeySessionTest::goodbyeStepsNameWhatTheySend()
{
    EngineFixture f;
    findLink(f, true);
    KeySession session(f.engine());
    QStringList names;
    // Each step is sent in order and named as it goes. The names are the commands without their
    // trailing carriage return.
    for (int step = 0; step < session.goodbyeSteps(); ++step) {
        session.sendGoodbyeStep(step);
        names << session.goodbyeStepName(step);
    }
    QCOMPARE(names, (QStringList{QStringLiteral("AT+CIPCLOSE"), QStringLiteral("AT+CIPSHUT"),
                                 QStringLiteral("AT+CGATT=0")}));
    QCOMPARE(f.line().written(), QByteArray("AT+CIPCLOSE\rAT+CIPSHUT\rAT+CGATT=0\r"));
}

namespace {
// A job that only waits: its waits are armed from outside.
class WaitingJob : public ops::KeyOperation {
public:
    using KeyOperation::KeyOperation;
    using KeyOperation::Wait;
    using KeyOperation::arm;
    using KeyOperation::disarm;
    // Finishing with Done is what ends the job's armed waits.
    void end() { finish(ops::Outcome::Done); }

protected:
    // Nothing is armed on start, so every wait in the test comes from outside.
    void begin() override {}
};
}  // namespace

void KeySessionTest::eachWaitIsItsOwn()
{
    // Arming one wait neither starts afresh nor ends another, of the same
    // job or of another running beside it; a job's waits end with the job.
    EngineFixture f;
    using W = WaitingJob::Wait;
    WaitingJob job(f.engine());
    WaitingJob beside(f.engine());
    auto gone = std::make_unique<WaitingJob>(f.engine());
    for (WaitingJob* j : {&job, &beside, gone.get()})
        j->start();
    const QList<W> waits{W::Reply, W::Search, W::Probe, W::Teardown, W::Stop, W::Pause};
    QList<int> ran;
    for (int i = 0; i < waits.size(); ++i)
        job.arm(waits[i], 100 + 100 * i, [&ran, i] { ran << i; });
    job.disarm(W::Probe);
    beside.arm(W::Reply, 150, [&ran] { ran << 10; });
    gone->arm(W::Reply, 150, [&ran] { ran << 20; });
    gone.reset();
    // At 350 ms, index 0 ran at 100, "beside" ran at 150 and index 1 ran at 200. The disarmed
    // Probe at 300 did not run, and neither did the destroyed job's wait at 150.
    f.advance(350);
    QCOMPARE(ran, (QList<int>{0, 10, 1}));
    // Re-arming Teardown moves it from 400 ms to 350 + 1000 = 1350 ms.
    job.arm(W::Teardown, 1000, [&ran] { ran << 30; });  // afresh: its first action is gone
    beside.arm(W::Pause, 500, [&ran] { ran << 40; });
    beside.end();  // its Pause goes with its end
    f.advance(300);
    // At 650 ms, indices 4 (at 500) and 5 (at 600) have run, but index 3 has not. The 40 never
    // appears because ending "beside" took its Pause.
    QCOMPARE(ran, (QList<int>{0, 10, 1, 4, 5}));
    f.advance(1000);
    // At 1650 ms only the re-armed Teardown, due at 1350, is left to run.
    QCOMPARE(ran, (QList<int>{0, 10, 1, 4, 5, 30}));
}

void KeySessionTest::linkFollowsTheProbe()
{
    EngineFixture f;
    KeySession session(f.engine());
    // Before any poll the link equals a default LinkState.
    QCOMPARE(session.link(), LinkState{});
    session.pollOnce();  // opens the port
    QVERIFY(session.link().portOpen);
    session.pollOnce();  // probes
    // One probe sends both the modem's "AT\r" and the key's "CONFO".
    QCOMPARE(f.takeWrites(), (QList<QByteArray>{"AT\r", "CONFO"}));
    f.deliver("AT\r\r\nOK\r\n");
    const LinkState link = session.link();
    // A modem's answer marks the link as answering and via the modem, but the key is not yet
    // ready.
    QVERIFY(link.answering && link.viaModem && !link.keyReady);
    QCOMPARE(session.portName(), QStringLiteral("COM1"));
}

// QTEST_GUILESS_MAIN builds a QCoreApplication, which is all these tests need to run.
QTEST_GUILESS_MAIN(KeySessionTest)
#include "test_key_session.moc"
