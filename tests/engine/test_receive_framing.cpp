// The receive framing: counting, the quiet-line countdown, one pass per gap,
// the purge after the pass, and chunk bounds.

#include "support/engine_fixture.h"

#include <QtTest>

class ReceiveFramingTest : public QObject {
    Q_OBJECT
private slots:
    void passRunsOnFourthTickAfterLastEvent();
    void eventDuringCountdownRestartsIt();
    void countIsCappedAt1024();
    void overAnnouncedChunkHoldsWhatWaitsFollowedByZeros();
    void burstLongerThanBufferIsCutAndPurged();
    void debugEchoStopsAtFirstZeroByte();
    void answerToACommandSentByACheckIsKept();
};

void ReceiveFramingTest::passRunsOnFourthTickAfterLastEvent()
{
    EngineFixture f;
    f->Debug_mode = 1;
    f.openPort();
    f->Open_port(QStringLiteral("COM1"));
    f.takeLog();
    f.line().receive(QByteArray("\r\nOK\r\n"));
    QCOMPARE(f->Rx_count, 6);
    QCOMPARE(f->Rx_gap, std::uint8_t(5));
    const int purgesBefore = f.line().purgeCount;
    f.ticks(3);
    QCOMPARE(f.takeLog(), QStringList());  // no pass yet
    f.ticks(1);
    QVERIFY(f.takeLog().join(QLatin1Char('\n')).contains(QStringLiteral("OK")));  // the pass echoed the chunk
    QCOMPARE(f->Rx_count, 0);
    QCOMPARE(f.line().purgeCount, purgesBefore + 1);
    QCOMPARE(f->Rx_gap, std::uint8_t(1));
    f.ticks(10);  // the gap rests: exactly one pass
    QCOMPARE(f->Rx_gap, std::uint8_t(0));
    QCOMPARE(f.line().purgeCount, purgesBefore + 1);
}

void ReceiveFramingTest::eventDuringCountdownRestartsIt()
{
    EngineFixture f;
    f->Open_port(QStringLiteral("COM1"));
    const int purges = f.line().purgeCount;
    for (int i = 0; i < 50; ++i) {  // a byte every 40 ms for a second
        f.line().receive(QByteArray("x"));
        f.ticks(2);
        QCOMPARE(f.line().purgeCount, purges);
        QVERIFY(f->Rx_count <= 1024);
    }
    f.ticks(2);
    QCOMPARE(f.line().purgeCount, purges + 1);
}

void ReceiveFramingTest::countIsCappedAt1024()
{
    EngineFixture f;
    f->Comm_portRxChar(nullptr, 1000);
    f->Comm_portRxChar(nullptr, 1000);
    QCOMPARE(f->Rx_count, 1024);
    f->Comm_portRxChar(nullptr, 0xFFFFFFFFu);
    QCOMPARE(f->Rx_count, 1024);
}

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
    QCOMPARE(f->Rx_count, 11);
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
    burst.replace(1024, 7, "VELTORA");  // beyond the first 1024 bytes
    f.deliver(burst);
    const QStringList log = f.takeLog();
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
    f.line().onWrite = [&](const QByteArray& bytes) {
        if (bytes == "<")
            f.line().receive("GC\x04");
    };
    f.deliver(">");
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"<"});
    f.ticks(5);
    QCOMPARE(f.statusText(2), QStringLiteral("Coeдинение установлено: Загрузчик v.4"));
}

QTEST_MAIN(ReceiveFramingTest)
#include "test_receive_framing.moc"
