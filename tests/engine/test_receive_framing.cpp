// The receive framing: counting, the quiet-line countdown, one pass per gap,
// the purge after the pass, and chunk bounds.

#include "support/engine_fixture.h"

#include <QtTest>

class ReceiveFramingTest : public QObject {
    Q_OBJECT
private slots:
    void passRunsOnFourthTickAfterLastEvent();
    void eventDuringCountdownRestartsIt();
    void tickRunsOnlyWhileAGapIsCounted();
    void countIsCappedAt1024();
    void overAnnouncedChunkHoldsWhatWaitsFollowedByZeros();
    void burstLongerThanBufferIsCutAndPurged();
    void debugEchoStopsAtFirstZeroByte();
    void answerToACommandSentByACheckIsKept();
    void reportsFollowThePassOrder_data();
    void reportsFollowThePassOrder();
};

// The countdown starts at 5 on the receive event and loses one per tick, so three ticks leave it
// at 2 with no pass; the fourth brings it to 1, runs the pass and purges; one more tick rests it
// at 0.
void ReceiveFramingTest::passRunsOnFourthTickAfterLastEvent()
{
    EngineFixture f;
    // Debug mode makes the pass echo the chunk into the log, which is how the assertions below
    // tell that a pass ran.
    f->Debug_mode = 1;
    f.openPort();
    f->Open_port(QStringLiteral("COM1"));
    // Drops what opening the port logged, so the log checked later holds only what the pass wrote.
    f.takeLog();
    f.line().receive(QByteArray("\r\nOK\r\n"));
    QCOMPARE(f->Framing->announced(), 6);
    QCOMPARE(f->Framing->countdown(), std::uint8_t(5));
    // Taken after the receive, so any purge done while opening does not count toward the one purge
    // expected from the pass.
    const int purgesBefore = f.line().purgeCount;
    f.ticks(3);
    QCOMPARE(f.takeLog(), QStringList());  // no pass yet
    f.ticks(1);
    QVERIFY(f.takeLog().join(QLatin1Char('\n')).contains(QStringLiteral("OK")));  // the pass echoed the chunk
    QCOMPARE(f->Framing->announced(), 0);
    QCOMPARE(f.line().purgeCount, purgesBefore + 1);
    QCOMPARE(f->Framing->countdown(), std::uint8_t(1));
    // Ten more ticks with no new bytes must leave the purge count unchanged: one gap gives exactly
    // one pass.
    f.ticks(10);  // the gap rests: exactly one pass
    QCOMPARE(f->Framing->countdown(), std::uint8_t(0));
    QCOMPARE(f.line().purgeCount, purgesBefore + 1);
}

void ReceiveFramingTest::eventDuringCountdownRestartsIt()
{
    EngineFixture f;
    f->Open_port(QStringLiteral("COM1"));
    const int purges = f.line().purgeCount;
    // Each byte restarts the countdown at 5 and two ticks bring it only to 3, so it never reaches
    // the pass within the loop; the two ticks after the loop take it from 3 to 1 and the single
    // purge follows.
    for (int i = 0; i < 50; ++i) {  // a byte every 40 ms for a second
        f.line().receive(QByteArray("x"));
        f.ticks(2);
        QCOMPARE(f.line().purgeCount, purges);
        // Fifty one-byte events add up to 50, far below the cap; this only checks the count stays
        // bounded while it grows.
        QVERIFY(f->Framing->announced() <= 1024);
    }
    f.ticks(2);
    QCOMPARE(f.line().purgeCount, purges + 1);
}

void ReceiveFramingTest::tickRunsOnlyWhileAGapIsCounted()
{
    EngineFixture f;
    f->Open_port(QStringLiteral("COM1"));
    QVERIFY(!f->Framing->ticking());  // an idle line wakes nobody
    f.line().receive(QByteArray("\r\nOK\r\n"));
    QVERIFY(f->Framing->ticking());
    f.ticks(4);  // the pass
    QCOMPARE(f->Framing->announced(), 0);
    QVERIFY(f->Framing->ticking());
    // Bytes that came right after the pass are counted down as well.
    f.line().receive(QByteArray("x"));
    f.ticks(1);
    QVERIFY(f->Framing->ticking());
    const int purges = f.line().purgeCount;
    f.ticks(3);
    QCOMPARE(f.line().purgeCount, purges + 1);
    f.ticks(1);
    QCOMPARE(f->Framing->countdown(), std::uint8_t(0));
    QVERIFY(!f->Framing->ticking());
    f.ticks(5);  // stray ticks at rest change nothing
    QVERIFY(!f->Framing->ticking());
    QCOMPARE(f.line().purgeCount, purges + 1);
}

void ReceiveFramingTest::countIsCappedAt1024()
{
    EngineFixture f;
    // 1000 + 1000 = 2000 is clipped to 1024. Adding 0xFFFFFFFF to 1024 in a 32-bit unsigned sum
    // would wrap to 1023, so still reading 1024 shows the cap holds against wrap-around.
    f->Framing->Comm_portRxChar(nullptr, 1000);
    f->Framing->Comm_portRxChar(nullptr, 1000);
    QCOMPARE(f->Framing->announced(), 1024);
    f->Framing->Comm_portRxChar(nullptr, 0xFFFFFFFFu);
    QCOMPARE(f->Framing->announced(), 1024);
}

// Eight bytes wait but 3 + 8 = 11 are announced, because the second announce covers the whole
// input again; the three positions past the real bytes stay zero and the debug echo stops at the
// first of them.
void ReceiveFramingTest::overAnnouncedChunkHoldsWhatWaitsFollowedByZeros()
{
    EngineFixture f;
    f->Open_port(QStringLiteral("COM1"));
    f->Debug_mode = 1;
    f.takeLog();
    f.line().input = QByteArray("abc");
    f.line().announce(3);
    f.line().input += QByteArray("defgh");
    f.line().announce(8);
    QCOMPARE(f->Framing->announced(), 11);
    f.ticks(5);
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("abcdefgh")});
}

void ReceiveFramingTest::burstLongerThanBufferIsCutAndPurged()
{
    EngineFixture f;
    f->Open_port(QStringLiteral("COM1"));
    f->Debug_mode = 1;
    f.takeLog();
    QByteArray burst(1500, 'A');
    // Placing the word at offset 1024 puts it just past the first 1024 bytes, so finding no trace
    // of it in the log shows the pass saw only the first 1024.
    burst.replace(1024, 7, "VELTORA");  // beyond the first 1024 bytes
    f.deliver(burst);
    const QStringList log = f.takeLog();
    // One log line means one pass for the whole 1500-byte burst.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0], QString(1024, QLatin1Char('A')));
    QVERIFY(f.line().input.isEmpty());  // the rest was purged
}

void ReceiveFramingTest::debugEchoStopsAtFirstZeroByte()
{
    EngineFixture f;
    f->Open_port(QStringLiteral("COM1"));
    f->Debug_mode = 1;
    f.takeLog();
    // Five bytes with a zero at index 2: only "AB" reaches the log.
    f.deliver(QByteArray("AB\0CD", 5));
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("AB")});
}

void ReceiveFramingTest::answerToACommandSentByACheckIsKept()
{
    // The bootloader's prompt makes a check send "<"; a bootloader that
    // answers at once puts its "GC" on the line while the pass is still
    // running. The leftovers of the chunk are purged, the answer is not.
    EngineFixture f;
    f.openPort();
    f->Show_firmware_page(true);
    // The write hook plays a device that answers "<" at once, putting its reply on the line while
    // the pass that sent "<" is still running.
    f.line().onWrite = [&](const QByteArray& bytes) {
        if (bytes == "<")
            f.line().receive("GC\x04");
    };
    f.deliver(">");
    // The check in the pass sent exactly one "<" for the ">" prompt.
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"<"});
    // Five ticks give the reply bytes their own countdown and pass, which then reports the loader
    // in status field 2.
    f.ticks(5);
    QCOMPARE(f.statusText(2), QStringLiteral("Coeдинение установлено: Загрузчик v.4"));
}

namespace {
// Each value names a line state reached before the chunk under test; setUp builds it step by step.
enum Setup { KeyOnCable, KeyOnCableDebug, CableListAsked, ModemJoined, ModemListAsked, PortJustOpened };
const QString kLinkedDevice = QStringLiteral("Coeдинение установлено: \"Велтора\"");

void setUp(EngineFixture& f, int setup)
{
    f.openPort();
    // PortJustOpened stops after the first open, so no greeting or key word has been seen yet.
    if (setup == PortJustOpened)
        return;
    f.openPort();
    if (setup == ModemJoined || setup == ModemListAsked) {
        f.deliver("AT\r\r\nOK\r\n");
        awaitKeyCall(f.core());
        f.deliver("\r\nREMOTE CONNECT\r\n");
        // Only the modem setup that asks for the list waits out the pauses the request starts, so
        // the list frames arrive to a finished request.
        if (setup == ModemListAsked) {
            f.guard([&] { f->Read_numbers(QStringLiteral("9973")); });
            f.passPauses();
        }
    } else {
        f.deliver("VELTORA\r\n");
        // Debug mode is set after the key's word was delivered, so the echo of that setup chunk
        // does not reach the entries cleared later.
        f->Debug_mode = setup == KeyOnCableDebug ? 1 : 0;
        if (setup == CableListAsked)
            f.guard([&] { f->Read_numbers(QStringLiteral("9973")); });
    }
}
} // namespace

void ReceiveFramingTest::reportsFollowThePassOrder_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("entries");  // every report of the pass, in order
    QTest::addColumn<QList<QByteArray>>("writes");
    // Sixty filler bytes with the reply word "BUSY" laid over the first four.
    QByteArray block(60, '\x11');
    block.replace(0, 4, "BUSY");
    // A key that dials in again after its link dropped was not called: the
    // tear-down goes on and its new link is closed.
    QTest::newRow("closed and connected again in one chunk")
        << int(ModemJoined) << QByteArray("\r\nCLOSED\r\n\r\nREMOTE CONNECT\r\n")
        << QStringList{"log:Соединение прервано", "log:Соединение отклонено: этот ключ не вызывался"}
        << QList<QByteArray>{"AT+CIPCLOSE\r", "AT\r"};
    // "BUSY" inside the configuration data is still reported, and before the configuration read,
    // because reports follow the order of the checks in the pass.
    QTest::newRow("a reply word inside the configuration block")
        << int(KeyOnCable) << "CONFR" + block
        << QStringList{"log:Устройство занято", "log:Конфигурация считана", "config"} << QList<QByteArray>{};
    // The send count matches the reply word without its CR: 4 for "R_OK", and 5 for "RFAIL" in the
    // next row.
    QTest::newRow("last list frame, then the list's end word")
        << int(ModemListAsked) << QByteArray("+IPD,14:E9121234567\x01\x2C@\r\n+IPD,8:READOK\r\n")
        << QStringList{"log:Чтение номеров завершено", "row:89121234567 300", "log:Чтение номеров завершено"}
        << QList<QByteArray>{"AT+CIPSEND=4\r", "R_OK\r"};
    QTest::newRow("a rejected frame is answered and counted")
        << int(CableListAsked) << QByteArray("+IPD,14:E9121234567\x01\x2C#")
        << QStringList{"bad:1"} << QList<QByteArray>{"AT+CIPSEND=5\r", "RFAIL\r"};
    QTest::newRow("the key's word, then the echo")
        << int(KeyOnCableDebug) << QByteArray("VELTORA")
        << QStringList{"status:2:" + kLinkedDevice, "log:Соединение установлено", "log:VELTORA"} << QList<QByteArray>{};
    // With the port just opened, a chunk holding both the modem's "OK" and the key's word gives
    // only the key's reports.
    QTest::newRow("the key's word wins over the modem's answer")
        << int(PortJustOpened) << QByteArray("OK VELTORA")
        << QStringList{"status:2:" + kLinkedDevice, "log:Соединение установлено"} << QList<QByteArray>{};
}

void ReceiveFramingTest::reportsFollowThePassOrder()
{
    QFETCH(int, setup);
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, entries);
    QFETCH(QList<QByteArray>, writes);
    EngineFixture f;
    setUp(f, setup);
    // Clearing reports and writes left by setUp keeps only what the chunk under test caused.
    f.report().entries.clear();
    f.takeWrites();
    f.deliver(chunk);
    // Waiting out the pauses lets writes queued behind them go out before the comparison.
    f.passPauses();
    QCOMPARE(f.report().entries, entries);
    QCOMPARE(f.takeWrites(), writes);
}

QTEST_MAIN(ReceiveFramingTest)
#include "test_receive_framing.moc"
