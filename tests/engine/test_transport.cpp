// The writes to the port as a queue in time: order and spacing on the fake
// clock, the hold for the key's "READOK", a closed port, and what the far end
// says while a pause runs.

#include "support/engine_fixture.h"

#include "engine/values/texts.h"

#include <QtTest>

namespace {
using Timed = QList<EngineFixture::TimedWrite>;

// The key joined the modem's server: its commands go out with the modem's
// send command, a pause, then their payload.
void joinThroughModem(EngineFixture& f)
{
    f.openPort();
    f.openPort();
    f.deliver("AT\r\r\nOK\r\n");
    awaitKeyCall(f.core());
    f.deliver("\r\nREMOTE CONNECT\r\n");
    QVERIFY(f->Link_state().keyReady);
    f.takeWrites();
    f.takeLog();
}
} // namespace

class TransportTest : public QObject {
    Q_OBJECT
private slots:
    void writesKeepOrderAndSpacing();
    void pauseCountsFromWhenItsBytesLeft();
    void heldWritesGoOnInOrderWhenReleased();
    void closedPortDropsTheQueuedTail_data();
    void closedPortDropsTheQueuedTail();
    void aStoppedCommandStillSendsItsPayload();
    void promptDuringTheSendPauseDoesNotAct();
    void smsPromptDuringItsPauseSendsOneSms();
    void keyWordDuringAPauseIsNotLost();
};

void TransportTest::writesKeepOrderAndSpacing()
{
    EngineFixture f;
    f.openPort();
    f.takeWrites();
    f.clockMs = 1000;
    Transport& tx = *f->Tx;
    tx.write("A", 1);
    tx.pause(50);
    tx.write("B", 1);
    tx.write("C", 1);
    tx.pause(100);
    tx.write("D", 1);
    qint64 sentAt = -1;
    tx.whenSent([&] { sentAt = f.clockMs; });
    // Only what stands before the first pause is out; the rest waits on the clock.
    QCOMPARE(f.takeTimedWrites(), (Timed{{1000, "A"}}));
    QVERIFY(tx.pausing());
    f.advance(49);
    QVERIFY(f.takeWrites().isEmpty());
    f.advance(1);
    QCOMPARE(f.takeTimedWrites(), (Timed{{1050, "B"}, {1050, "C"}}));
    f.advance(99);
    QVERIFY(f.takeWrites().isEmpty());
    QCOMPARE(tx.pauseLeftMs(), qint64(1));
    f.advance(1);
    QCOMPARE(f.takeTimedWrites(), (Timed{{1150, "D"}}));
    QCOMPARE(sentAt, qint64(1150));  // once the last byte queued before it left
    QVERIFY(tx.idle());
    // A write with nothing before it leaves at once.
    QCOMPARE(tx.write("E", 1), 1);
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"E"});
}

void TransportTest::pauseCountsFromWhenItsBytesLeft()
{
    // A pause queued behind another starts only when the bytes before it
    // have left, not when it was queued.
    EngineFixture f;
    f.openPort();
    f.takeWrites();
    Transport& tx = *f->Tx;
    tx.write("A", 1);
    tx.pause(50);
    f.advance(30);
    tx.write("B", 1);
    tx.pause(50);
    tx.write("C", 1);
    f.passPauses();
    const Timed sent = f.takeTimedWrites();
    QCOMPARE(EngineFixture::bytesOf(sent), (QList<QByteArray>{"A", "B", "C"}));
    QCOMPARE(EngineFixture::gapsOf(sent), (QList<int>{50, 50}));
}

void TransportTest::heldWritesGoOnInOrderWhenReleased()
{
    EngineFixture f;
    f.openPort();
    f.takeWrites();
    Transport& tx = *f->Tx;
    tx.write("A", 1);
    tx.pause(50);
    tx.write("B", 1);  // queued before the hold: not held
    tx.hold();
    tx.write("X", 1);
    tx.pause(50);
    tx.write("Y", 1);
    f.advance(1000);
    QCOMPARE(EngineFixture::bytesOf(f.takeTimedWrites()), (QList<QByteArray>{"A", "B"}));
    QVERIFY(tx.held());
    QVERIFY(!tx.pausing());
    tx.release();
    f.passPauses();
    // The held pause counts from the release, when the bytes before it left.
    QCOMPARE(f.takeTimedWrites(), (Timed{{1000, "X"}, {1050, "Y"}}));
    // Dropped while held: nothing of it goes.
    tx.hold();
    tx.write("Z", 1);
    tx.dropHeld();
    tx.release();
    f.passPauses();
    QVERIFY(f.takeWrites().isEmpty());
}

void TransportTest::closedPortDropsTheQueuedTail_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("closed by the program") << QStringLiteral("close");
    QTest::newRow("another port opened") << QStringLiteral("reopen");
    QTest::newRow("unplugged") << QStringLiteral("unplug");
}

void TransportTest::closedPortDropsTheQueuedTail()
{
    // Bytes queued behind a pause were meant for the line that was open
    // then: when it closes they go nowhere, and never to a port opened after.
    QFETCH(QString, how);
    EngineFixture f;
    joinThroughModem(f);
    f.guard([&] { f->Erase_numbers(QStringLiteral("9973")); });
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT+CIPSEND=5\r"});
    // A program ending once its last bytes are out waits behind the pause,
    // and is told when the bytes will never leave.
    bool sent = false;
    f.engine().When_sent([&] { sent = true; });
    QVERIFY(!sent);
    if (how == QLatin1String("close"))
        f.engine().Close_port();
    else if (how == QLatin1String("reopen"))
        QVERIFY(f->Open_port(QStringLiteral("COM2")));
    else
        f.line().unplug();
    f.passPauses();
    QVERIFY(sent);
    if (!f.line().isOpen())
        QVERIFY(f->Open_port(QStringLiteral("COM1")));  // the port is back
    f.advance(1000);
    QVERIFY(!f.line().written().contains("ERASE"));
    QVERIFY(f->Tx->idle());
}

void TransportTest::aStoppedCommandStillSendsItsPayload()
{
    // The modem's send command announces its payload: once it has left, the
    // payload follows whatever happens meanwhile (a job stopped, the link
    // going down), or the modem would take the next command for it.
    EngineFixture f;
    joinThroughModem(f);
    f.guard([&] { f->Erase_numbers(QStringLiteral("9973")); });
    f.guard([&] { f->Disconnect(); });
    f.passPauses();
    QCOMPARE(EngineFixture::bytesOf(f.takeTimedWrites()).mid(0, 3),
             (QList<QByteArray>{"AT+CIPSEND=5\r", "ERASE\r", "AT\r"}));
}

void TransportTest::promptDuringTheSendPauseDoesNotAct()
{
    // The modem's echo and "> " come during the pause after "AT+CIPSEND":
    // nothing acts on them, the payload goes once, and what the modem said
    // is read as one chunk after the pause with what follows it.
    EngineFixture f;
    joinThroughModem(f);
    f->Debug_mode = 1;
    f.takeLog();
    f.guard([&] { f->Add_number(QStringLiteral("9973"), QStringLiteral("89121234567"), QString()); });
    f.takeLog();
    f.line().receive("AT+CIPSEND\r\r\n> ");
    f.ticks(10);
    QVERIFY(f.takeLog().isEmpty());          // not read while the pause runs
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"AT+CIPSEND\r"});
    f.passPauses();
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"ADD89121234567\x1A\r"});
    f.line().receive("ADD89121234567\x1A\r\r\nSEND OK\r\n");
    f.ticks(5);
    const QStringList log = f.takeLog();
    QCOMPARE(log.size(), 1);                 // one echo: one chunk
    QVERIFY(log[0].startsWith(QStringLiteral("AT+CIPSEND")));
    QVERIFY(log[0].contains(QStringLiteral("SEND OK")));
    QVERIFY(f.takeWrites().isEmpty());
}

void TransportTest::smsPromptDuringItsPauseSendsOneSms()
{
    // The modem's "> " after "AT+CMGS" comes during the 100 ms pause before
    // the call-in SMS's text: one ONLINE SMS goes, 100 ms after its command.
    EngineFixture f;
    f.openPort();
    f.openPort();
    f.deliver("AT\r\r\nOK\r\n");
    f.guard([&] { f->Connect(LinkSettings{QStringLiteral("89121234567"), QStringLiteral("9973"), QStringLiteral("2020")}); });
    for (const char* reply : {"AT\r\r\nOK\r\n", "ATE0\r\r\nOK\r\n", "\r\nOK\r\n", "\r\nOK\r\n", "\r\nOK\r\n", "\r\nOK\r\n",
                              "\r\nOK\r\n", "\r\nOK\r\n", "\r\nSERVER OK\r\n", "\r\n10.64.12.7\r\n"})
        f.deliver(reply);
    f.takeWrites();
    f.clockMs = 5000;
    f.deliver("\r\nOK\r\n");
    QCOMPARE(f->Modem().step(), ModemServer::Step::KeyCall);
    f.line().receive("\r\n> ");
    f.ticks(10);
    f.advance(50);
    f.line().receive("ONLINE");  // the modem's echo of the text as it goes
    f.passPauses();
    f.ticks(5);
    f.deliver("\r\n+CMGS: 17\r\n\r\nOK\r\n");
    f.advance(1000);
    f.ticks(5);
    const Timed sent = f.takeTimedWrites();
    QCOMPARE(sent, (Timed{{5000, "AT+CMGS=\"89121234567\"\r"}, {5100, "ONLINE 9973 10.64.12.7:2020\x1A\r"}}));
    QCOMPARE(f->Modem().step(), ModemServer::Step::KeyCall);
    QVERIFY(!f->Modem().wait(ModemServer::Wait::Answer).armed());  // "+CMGS" was read
}

void TransportTest::keyWordDuringAPauseIsNotLost()
{
    // Why the pass waits for a pause instead of dropping what came during
    // it: the key's own words can come then too (its alarm, through the
    // modem), and they must be read.
    EngineFixture f;
    joinThroughModem(f);
    f.guard([&] { f->Erase_numbers(QStringLiteral("9973")); });
    f.takeLog();
    f.line().receive("AT+CIPSEND=5\r\r\n> \r\n+IPD,7:Trevoga\r\n");
    f.ticks(10);
    f.passPauses();
    f.ticks(5);
    QVERIFY(f.takeLog().contains(texts::kAlarmTriggered));
}

QTEST_MAIN(TransportTest)
#include "test_transport.moc"
