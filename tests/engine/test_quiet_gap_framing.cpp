// The receive framing on its own: receive events and ticks go in; what it
// read, purged and handed over as chunks comes out of a recording host, with
// the actions queued for after the pass in the order they ran. No engine, no
// line, no clock.

#include "engine/serial/receive_framing.h"

#include <QtTest>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>

namespace {
class RecordingHost : public ReceiveFraming::Host {
public:
    QByteArray waiting;     // what the port received and holds
    bool pauseRuns = false;
    int purges = 0;
    QList<QByteArray> chunks;  // each chunk handed over
    QStringList trace;         // checks and queued actions, in the order they ran
    std::function<void(const Chunk&)> onChunk;  // the checks of the pass

    std::int32_t read(std::uint8_t* into, std::int32_t wanted) override
    {
        const std::int32_t n = std::min<std::int32_t>(wanted, std::int32_t(waiting.size()));
        std::memcpy(into, waiting.constData(), std::size_t(n));
        waiting.remove(0, n);
        return n;
    }
    void purge() override
    {
        ++purges;
        waiting.clear();
    }
    bool pausing() override { return pauseRuns; }
    void analyse(const Chunk& chunk) override
    {
        chunks << QByteArray(reinterpret_cast<const char*>(chunk.bytes), chunk.received);
        if (onChunk)
            onChunk(chunk);
    }
    void guard(const std::function<void()>& action) override
    {
        try {
            action();
        } catch (const std::exception& e) {
            trace << QStringLiteral("error: ") + QString::fromUtf8(e.what());
        }
    }
};

struct Framing {
    RecordingHost host;
    ReceiveFraming framing{host, 20};

    void receive(const QByteArray& bytes)
    {
        host.waiting += bytes;
        framing.Comm_portRxChar(nullptr, std::uint32_t(bytes.size()));
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            framing.TimerTimer();
    }
};
} // namespace

class QuietGapFramingTest : public QObject {
    Q_OBJECT
private slots:
    void chunkIsHandedOverOnTheFourthQuietTick();
    void eachEventRestartsTheCountdown();
    void announcedCountIsCapped();
    void pauseHoldsThePass();
    void actionsRunAfterEveryCheck();
    void actionQueuedByAnActionRunsAfterThoseBefore();
    void throwingCheckEndsThePassAndKeepsTheQueue();
};

void QuietGapFramingTest::chunkIsHandedOverOnTheFourthQuietTick()
{
    Framing f;
    QVERIFY(!f.framing.ticking());  // an idle line wakes nobody
    QCOMPARE(f.framing.tickMs(), 20);
    f.receive("\r\nOK\r\n");
    QCOMPARE(f.framing.announced(), 6);
    QCOMPARE(f.framing.countdown(), std::uint8_t(5));
    QVERIFY(f.framing.ticking());
    f.ticks(3);
    QVERIFY(f.host.chunks.isEmpty());
    f.ticks(1);
    QCOMPARE(f.host.chunks, QList<QByteArray>{"\r\nOK\r\n"});
    QCOMPARE(f.host.purges, 1);
    QCOMPARE(f.framing.announced(), 0);
    f.ticks(1);
    QCOMPARE(f.framing.countdown(), std::uint8_t(0));
    QVERIFY(!f.framing.ticking());
    f.ticks(10);  // at rest: no pass without bytes
    QCOMPARE(f.host.chunks.size(), 1);
    QCOMPARE(f.host.purges, 1);
}

void QuietGapFramingTest::eachEventRestartsTheCountdown()
{
    Framing f;
    for (int i = 0; i < 20; ++i) {  // a byte every two ticks
        f.receive("x");
        f.ticks(2);
    }
    QVERIFY(f.host.chunks.isEmpty());
    f.ticks(2);
    QCOMPARE(f.host.chunks, QList<QByteArray>{QByteArray(20, 'x')});
}

void QuietGapFramingTest::announcedCountIsCapped()
{
    Framing f;
    f.receive(QByteArray(1000, 'A'));
    f.receive(QByteArray(1000, 'B'));
    QCOMPARE(f.framing.announced(), Chunk::Size);
    f.framing.Comm_portRxChar(nullptr, 0xFFFFFFFFu);
    QCOMPARE(f.framing.announced(), Chunk::Size);
    f.ticks(4);
    // One chunk of the first bytes; the rest is purged.
    QCOMPARE(f.host.chunks, QList<QByteArray>{QByteArray(1000, 'A') + QByteArray(Chunk::Size - 1000, 'B')});
    QVERIFY(f.host.waiting.isEmpty());
}

void QuietGapFramingTest::pauseHoldsThePass()
{
    Framing f;
    f.receive("AT+CIPSEND=7\r");
    f.host.pauseRuns = true;
    f.ticks(20);
    QVERIFY(f.host.chunks.isEmpty());
    QVERIFY(f.framing.ticking());
    f.receive("\r\n> ");  // what comes during the pause joins the chunk
    f.ticks(20);
    QVERIFY(f.host.chunks.isEmpty());
    f.host.pauseRuns = false;
    f.ticks(1);
    QCOMPARE(f.host.chunks, QList<QByteArray>{"AT+CIPSEND=7\r\r\n> "});
}

void QuietGapFramingTest::actionsRunAfterEveryCheck()
{
    Framing f;
    f.framing.After_pass([&] { f.host.trace << QStringLiteral("at once"); });
    QCOMPARE(f.host.trace, QStringList{QStringLiteral("at once")});
    f.host.trace.clear();
    f.host.onChunk = [&](const Chunk&) {
        for (const char* check : {"check 1", "check 2", "check 3"}) {
            f.host.trace << QString::fromLatin1(check);
            if (QByteArray(check) != "check 3")
                f.framing.After_pass([&f, check] { f.host.trace << QStringLiteral("after ") + QString::fromLatin1(check); });
        }
        QVERIFY(f.framing.inPass());
    };
    f.receive("READOK");
    f.ticks(4);
    QCOMPARE(f.host.trace, (QStringList{"check 1", "check 2", "check 3", "after check 1", "after check 2"}));
    QVERIFY(!f.framing.inPass());
}

void QuietGapFramingTest::actionQueuedByAnActionRunsAfterThoseBefore()
{
    Framing f;
    f.host.onChunk = [&](const Chunk&) {
        f.framing.After_pass([&] {
            f.host.trace << QStringLiteral("first");
            f.framing.After_pass([&] { f.host.trace << QStringLiteral("queued by first"); });
        });
        f.framing.After_pass([&] { f.host.trace << QStringLiteral("second"); });
    };
    f.receive("ADD");
    f.ticks(4);
    QCOMPARE(f.host.trace, (QStringList{"first", "second", "queued by first"}));
    // Once drained, an action runs at once again.
    f.framing.After_pass([&] { f.host.trace << QStringLiteral("later"); });
    QCOMPARE(f.host.trace.constLast(), QStringLiteral("later"));
}

void QuietGapFramingTest::throwingCheckEndsThePassAndKeepsTheQueue()
{
    Framing f;
    f.host.onChunk = [&](const Chunk& chunk) {
        if (chunk.contains("bad")) {
            f.framing.After_pass([&] { f.host.trace << QStringLiteral("queued before the throw"); });
            throw std::runtime_error("'bad' is not a valid integer value");
        }
        f.host.trace << QStringLiteral("good pass");
    };
    f.receive("bad");
    f.ticks(3);
    // The tick runs under the engine's guard; here the throw reaches the caller.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.ticks(1));
    QVERIFY(!f.framing.inPass());
    QVERIFY(f.host.trace.isEmpty());  // the queue waits for the next pass
    f.receive("ok");
    f.ticks(5);
    QCOMPARE(f.host.trace, (QStringList{"good pass", "queued before the throw"}));
}

QTEST_MAIN(QuietGapFramingTest)
#include "test_quiet_gap_framing.moc"
