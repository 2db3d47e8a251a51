// The list-read tracker on its own: chunks go in as the analysis pass hands
// them over, and what it wrote, held, logged and found comes out of a
// recording host, in one ordered list. Its waits run on a scheduler of its
// own whose clock the tests move by hand. No engine, no line.

#include "engine/protocol/list_read.h"
#include "engine/values/texts.h"

#include <QtTest>

#include <cstring>
#include <utility>

namespace {

// What the tracker did to the engine around it, in the order it did it.
class RecordingHost : public ListReadTracker::Host {
public:
    QStringList did;
    bool cable = true;
    bool config = false;
    bool endlessClaimed = false;
    bool held = false;
    QList<std::function<void()>> unsent;  // whenSent actions: their writes have not left yet
    QList<std::function<void()>> afterThePass;
    QList<QList<KeyNumber>> frames;

    void send(const char* text) override { did << QStringLiteral("send ") + QString::fromLatin1(text).trimmed(); }
    void pause(int ms) override { did << QStringLiteral("pause %1").arg(ms); }
    void log(const QString& line) override { did << QStringLiteral("log ") + line; }
    bool claimed(const JobFact& fact) const override { return endlessClaimed && fact.kind == JobFact::ListEndless; }
    bool viaCable() const override { return cable; }
    bool configPending() const override { return config; }
    void holdWrites() override
    {
        held = true;
        did << QStringLiteral("hold");
    }
    void releaseWrites() override
    {
        held = false;
        did << QStringLiteral("release");
    }
    void dropHeldWrites() override { did << QStringLiteral("drop held"); }
    bool writesHeld() const override { return held; }
    void whenSent(std::function<void()> action) override { unsent.append(std::move(action)); }
    void afterPass(std::function<void()> action) override { afterThePass.append(std::move(action)); }
    void guard(const std::function<void()>& handler) override { handler(); }
    void numberFrame(const QList<KeyNumber>& records, bool last) override
    {
        frames.append(records);
        did << QStringLiteral("frame %1%2").arg(records.size()).arg(last ? " last" : "");
    }
    void frameRejected() override { did << QStringLiteral("rejected"); }
    void listEmpty() override { did << QStringLiteral("empty"); }
    void listEndless() override { did << QStringLiteral("endless"); }

    QStringList take() { return std::exchange(did, {}); }
    // Everything queued so far has left the port.
    void allSent()
    {
        for (const auto& a : std::exchange(unsent, {}))
            a();
    }
};

// A tracker with its host and its own scheduler on a clock moved by hand.
struct Tracked {
    qint64 now = 0;
    RecordingHost host;
    Scheduler scheduler{[this] { return now; }, [](const std::function<void()>& action) { action(); }, 100};
    ListReadTracker tracker{host, scheduler};

    explicit Tracked(bool cable = true) { host.cable = cable; }

    void pass(qint64 ms)
    {
        now += ms;
        scheduler.look();
    }
    // One analysis pass over bytes: the tracker's row, then what waited for
    // the pass to end.
    void chunk(const QByteArray& bytes)
    {
        Chunk c;
        c.received = int(std::min<qsizetype>(bytes.size(), Chunk::Size));
        std::memcpy(c.bytes, bytes.constData(), std::size_t(c.received));
        tracker.Check_number_list(c);
        for (const auto& a : std::exchange(host.afterThePass, {}))
            a();
    }
    // Through the modem: the raw line goes through the joining first, and
    // what it framed to the tracker's row.
    QByteArray modemChunk(const QByteArray& bytes)
    {
        Chunk raw;
        raw.received = int(std::min<qsizetype>(bytes.size(), Chunk::Size));
        std::memcpy(raw.bytes, bytes.constData(), std::size_t(raw.received));
        Chunk framed;
        Chunk words;
        tracker.Split_key_stream(raw, framed, words);
        const QByteArray out(reinterpret_cast<const char*>(framed.bytes), framed.received);
        if (framed.received > 0)
            chunk(out);
        return out;
    }
    // A read whose command went out.
    void read()
    {
        tracker.Read_began(true);
        host.take();
    }
};

QByteArray record(const QByteArray& digits, quint16 apartment)
{
    QByteArray r = digits.leftJustified(10, '\0', true);
    r += char(apartment >> 8);
    r += char(apartment & 0xFF);
    return r;
}

QByteArray payload(char kind, int records, char end = '@')
{
    QByteArray p(1, kind);
    for (int i = 0; i < records; ++i)
        p += record(QByteArray::number(9120000000LL + i), quint16(i + 1));
    return p + end;
}

QByteArray ipd(const QByteArray& payload) { return "+IPD," + QByteArray::number(payload.size()) + ':' + payload; }

QByteArray frame(char kind, int records, char end = '@') { return ipd(payload(kind, records, end)); }

const QStringList kAck{"send AT+CIPSEND=4", "pause 50", "send R_OK"};
const QStringList kRefuse{"send AT+CIPSEND=5", "pause 50", "send RFAIL"};

QString notConfirmed(int seconds, const QString& unit)
{
    return "log " + texts::kListEndNotConfirmed.arg(QString::number(seconds) + ' ' + unit);
}

}  // namespace

class ListReadTest : public QObject {
    Q_OBJECT
private slots:
    void framesAreAcknowledgedAndCounted();
    void refusedFrameIsAskedForAgain();
    void readokReleasesTheHeldWrites_data();
    void readokReleasesTheHeldWrites();
    void quietStandsInForReadok_data();
    void quietStandsInForReadok();
    void lineThatNeverRestsIsHeldTenSecondsAtMost();
    void lateReadokEndsNoLaterRead();
    void readokBeforeAnyFrame_data();
    void readokBeforeAnyFrame();
    void segmentsAreJoined_data();
    void segmentsAreJoined();
    void pieceWhoseRestNeverComes();
    void readEndedWithoutItsEnd();
    void listThatDoesNotEnd_data();
    void listThatDoesNotEnd();
    void portGoneWhileHeld();
};

void ListReadTest::framesAreAcknowledgedAndCounted()
{
    Tracked t;
    t.read();
    t.chunk(frame('N', 21));
    QCOMPARE(t.host.take(), kAck + QStringList{"frame 21"});
    QVERIFY(t.tracker.listOpen());
    QVERIFY(!t.tracker.Line_held());
    t.chunk(frame('E', 3));
    // The last frame says the read is done before its acknowledgement, then
    // holds every write behind it.
    QCOMPARE(t.host.take(), QStringList{"log " + texts::kNumbersReadDone} + kAck + QStringList({"hold", "frame 3 last"}));
    QCOMPARE(t.tracker.count(), 24);
    QVERIFY(!t.tracker.listOpen());
    QVERIFY(t.tracker.Line_held());
    QCOMPARE(t.host.frames.last().first().number, QStringLiteral("89120000000"));
    QCOMPARE(t.host.frames.last().last().apartment, 3);

    // A frame after the end was asked for by nobody.
    t.chunk(frame('N', 2));
    QCOMPARE(t.host.take(), QStringList{});

    // A new read counts from zero.
    t.read();
    t.chunk(frame('N', 2));
    QCOMPARE(t.tracker.count(), 2);

    // While a configuration read waits, a "+IPD" in its reply is no frame.
    t.host.take();
    t.host.config = true;
    t.chunk(frame('N', 2));
    QCOMPARE(t.host.take(), QStringList{});
    QCOMPARE(t.tracker.count(), 2);
}

void ListReadTest::refusedFrameIsAskedForAgain()
{
    Tracked t;
    t.read();
    t.chunk(frame('N', 2, '#'));
    QCOMPARE(t.host.take(), kRefuse + QStringList{"rejected"});
    QCOMPARE(t.tracker.count(), 0);
    QVERIFY(t.tracker.listOpen());
    // Its repeat is taken.
    t.chunk(frame('E', 2));
    QCOMPARE(t.tracker.count(), 2);
}

void ListReadTest::readokReleasesTheHeldWrites_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::newRow("in a chunk of its own") << QByteArrayList{frame('E', 1), "READOK\r\n"};
    QTest::newRow("right after the last frame") << QByteArrayList{frame('E', 1) + "READOK\r\n"};
    QTest::newRow("after other bytes") << QByteArrayList{frame('E', 1), "\r\nRING\r\n", "READOK\r\n"};
}

void ListReadTest::readokReleasesTheHeldWrites()
{
    QFETCH(QByteArrayList, chunks);
    Tracked t;
    t.read();
    int freed = 0;
    bool waited = false;  // a waiter came while the writes were held
    for (const QByteArray& c : chunks) {
        t.chunk(c);
        if (!waited && t.tracker.Line_held()) {
            waited = true;
            t.tracker.When_line_free([&freed] { ++freed; });
            QCOMPARE(freed, 0);
        }
    }
    QVERIFY(!t.tracker.Line_held());
    QVERIFY(!t.host.held);
    QCOMPARE(freed, waited ? 1 : 0);
    QCOMPARE(t.host.take().mid(4), QStringList({"hold", "frame 1 last", "release"}));
    // Nothing runs out later: the quiet's wait went with the "READOK".
    t.host.allSent();
    t.pass(20000);
    QCOMPARE(t.host.take(), QStringList{});
    // With nothing held a waiter runs at once.
    t.tracker.When_line_free([&freed] { ++freed; });
    QCOMPARE(freed, waited ? 2 : 1);
}

void ListReadTest::quietStandsInForReadok_data()
{
    QTest::addColumn<bool>("cable");
    QTest::addColumn<int>("quietMs");
    QTest::addColumn<QString>("line");
    QTest::newRow("cable") << true << 1000 << notConfirmed(1, texts::kSecondOne);
    QTest::newRow("modem") << false << 3000 << notConfirmed(3, texts::kSecondFew);
}

void ListReadTest::quietStandsInForReadok()
{
    QFETCH(bool, cable);
    QFETCH(int, quietMs);
    QFETCH(QString, line);
    Tracked t(cable);
    t.read();
    t.chunk(frame('E', 1));
    t.host.take();
    // The quiet counts from when the acknowledgement has left, behind its pause.
    t.pass(quietMs - 100);
    t.host.allSent();
    t.pass(quietMs - 100);
    QVERIFY(t.tracker.Line_held());
    QCOMPARE(t.host.take(), QStringList{});
    t.pass(100);
    QCOMPARE(t.host.take(), QStringList({line, "release"}));
    QVERIFY(!t.tracker.Line_held());
}

void ListReadTest::lineThatNeverRestsIsHeldTenSecondsAtMost()
{
    Tracked t;
    t.read();
    t.chunk(frame('E', 1));
    t.host.allSent();
    t.host.take();
    // Something that is no "READOK" every 900 ms: the quiet never comes.
    for (int ms = 900; ms < 10000; ms += 900) {
        t.pass(900);
        t.chunk("\r\n+CSQ: 21,0\r\n");
    }
    QCOMPARE(t.now, 9900);
    t.pass(99);
    QVERIFY(t.tracker.Line_held());
    t.pass(1);
    QCOMPARE(t.host.take(), QStringList({notConfirmed(1, texts::kSecondOne), "release"}));
}

void ListReadTest::lateReadokEndsNoLaterRead()
{
    Tracked t;
    t.read();
    t.chunk(frame('E', 1));
    t.host.allSent();
    t.pass(1000);
    QVERIFY(!t.tracker.Line_held());
    // The next read's command went out; the late "READOK" of the one before
    // comes, and the read goes on waiting for its own answer.
    t.read();
    t.chunk("READOK\r\n");
    t.pass(5000);
    QCOMPARE(t.host.take(), QStringList{});
    QVERIFY(t.tracker.listOpen());
    t.chunk(frame('N', 2));
    QCOMPARE(t.host.take(), kAck + QStringList{"frame 2"});
    // A "READOK" in the middle of a list ends nothing.
    t.chunk("READOK\r\n");
    t.pass(5000);
    QCOMPARE(t.host.take(), QStringList{});
    QVERIFY(t.tracker.listOpen());
}

void ListReadTest::readokBeforeAnyFrame_data()
{
    QTest::addColumn<bool>("cable");
    QTest::addColumn<QByteArrayList>("chunks");  // 100 ms apart
    QTest::addColumn<QStringList>("did");
    QTest::newRow("alone: empty") << true << QByteArrayList{"READOK\r\n"} << QStringList{"empty"};
    QTest::newRow("twice: empty once") << true << QByteArrayList{"READOK\r\n", "READOK\r\n"} << QStringList{"empty"};
    QTest::newRow("a frame follows: no end") << true << QByteArrayList{"READOK\r\n", frame('N', 2)}
                                             << kAck + QStringList{"frame 2"};
    QTest::newRow("in front of a frame: no end") << true << QByteArrayList{"READOK\r\n" + frame('N', 2)}
                                                 << kAck + QStringList{"frame 2"};
    QTest::newRow("through the modem: a frame 2.5 s later") << false << QByteArrayList{"READOK", "", "", "", "", frame('N', 1)}
                                                            << kAck + QStringList{"frame 1"};
}

void ListReadTest::readokBeforeAnyFrame()
{
    QFETCH(bool, cable);
    QFETCH(QByteArrayList, chunks);
    QFETCH(QStringList, did);
    Tracked t(cable);
    t.read();
    for (const QByteArray& c : chunks) {
        if (!c.isEmpty())
            t.chunk(c);
        t.pass(500);
    }
    t.pass(5000);
    QCOMPARE(t.host.take(), did);
    QCOMPARE(t.tracker.listOpen(), !did.contains("empty"));
}

void ListReadTest::segmentsAreJoined_data()
{
    const QByteArray whole = payload('N', 2);  // 26 bytes
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<int>("numbers");
    QTest::newRow("two segments, one chunk") << QByteArrayList{ipd(whole.left(9)) + ipd(whole.mid(9))} << 2;
    QTest::newRow("two segments, two chunks") << QByteArrayList{ipd(whole.left(9)), ipd(whole.mid(9))} << 2;
    QTest::newRow("three segments") << QByteArrayList{ipd(whole.left(5)), ipd(whole.mid(5, 10)), ipd(whole.mid(15))} << 2;
    // A segment cut by the end of a chunk: its rest comes without a header.
    QTest::newRow("segment cut by the chunk's end")
        << QByteArrayList{"+IPD,26:" + whole.left(11), whole.mid(11) + "\r\n"} << 2;
    // An "@" that is an apartment's byte does not end a joined frame.
    QTest::newRow("apartment byte @ mid-frame")
        << QByteArrayList{ipd("N" + record("9121234567", 0x4040).left(5)), ipd(record("9121234567", 0x4040).mid(5)),
                          ipd(record("9121234568", 2) + "@")}
        << 2;
    QTest::newRow("whole frame, one segment") << QByteArrayList{ipd(whole)} << 2;
}

void ListReadTest::segmentsAreJoined()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(int, numbers);
    Tracked t(false);
    t.read();
    QByteArray framed;
    for (const QByteArray& c : chunks)
        framed += t.modemChunk(c);
    QCOMPARE(framed.count("+IPD"), 1);
    QCOMPARE(t.host.take(), kAck + QStringList{QStringLiteral("frame %1").arg(numbers)});
    QCOMPARE(t.tracker.count(), numbers);
    // Nothing is left waiting for a rest.
    t.pass(1000);
    QCOMPARE(t.host.take(), QStringList{});
}

void ListReadTest::pieceWhoseRestNeverComes()
{
    Tracked t(false);
    t.read();
    QCOMPARE(t.modemChunk(ipd(payload('N', 2).left(15))), QByteArray());
    t.pass(400);
    QCOMPARE(t.host.take(), QStringList{});
    // Judged as it stands: no end marker, so it is asked for again.
    t.pass(100);
    QCOMPARE(t.host.take(), kRefuse + QStringList{"rejected"});
    // Its repeat comes whole.
    t.modemChunk(frame('E', 2));
    QCOMPARE(t.tracker.count(), 2);
}

void ListReadTest::readEndedWithoutItsEnd()
{
    Tracked t(false);
    t.read();
    t.modemChunk(ipd(payload('N', 2).left(15)));
    t.tracker.End_list_read();
    // The piece is gone with the read: its wait ends nothing.
    t.pass(1000);
    QCOMPARE(t.host.take(), QStringList{});
    // Frames after it are passed on as they come, and nobody answers them.
    const QByteArray piece = ipd(payload('N', 2).left(15));
    QCOMPARE(t.modemChunk(piece), piece);
    t.modemChunk(frame('E', 2));
    QCOMPARE(t.host.take(), QStringList{});
    QCOMPARE(t.tracker.count(), 0);
    // A "READOK" before any frame of a read ended so is no empty list.
    t.read();
    t.chunk("READOK\r\n");
    t.tracker.End_list_read();
    t.pass(5000);
    QCOMPARE(t.host.take(), QStringList{});
}

void ListReadTest::listThatDoesNotEnd_data()
{
    QTest::addColumn<bool>("claimed");
    QTest::addColumn<QStringList>("did");
    QTest::newRow("logged") << false << QStringList{"log " + texts::kNumbersNotReadListEndless, "endless"};
    QTest::newRow("a job's result") << true << QStringList{"endless"};
}

void ListReadTest::listThatDoesNotEnd()
{
    QFETCH(bool, claimed);
    QFETCH(QStringList, did);
    Tracked t;
    t.host.endlessClaimed = claimed;
    t.read();
    // 238 frames of 21 bring 4998 numbers: still a list.
    for (int i = 0; i < ListReadTracker::kMaxListNumbers / 21; ++i)
        t.chunk(frame('N', 21));
    QCOMPARE(t.tracker.count(), 4998);
    QCOMPARE(t.host.take().size(), 4 * 238);
    // 5000 are still a list.
    t.chunk(frame('N', 2));
    QCOMPARE(t.host.take(), kAck + QStringList{"frame 2"});
    QCOMPARE(t.tracker.count(), ListReadTracker::kMaxListNumbers);
    // The frame past 5000 is not answered, and the read stops.
    t.chunk(frame('N', 1));
    QCOMPARE(t.host.take(), did);
    QVERIFY(!t.tracker.listOpen());
    t.chunk(frame('E', 1));
    QCOMPARE(t.host.take(), QStringList{});
}

void ListReadTest::portGoneWhileHeld()
{
    Tracked t;
    t.read();
    t.chunk(frame('E', 1));
    int freed = 0;
    t.tracker.When_line_free([&freed] { ++freed; });
    t.host.take();
    t.tracker.dropHeldLine();
    QCOMPARE(t.host.take(), QStringList({"drop held", "release"}));
    QCOMPARE(freed, 1);
    QVERIFY(!t.tracker.Line_held());
    // Its "READOK" no longer comes; a later one ends nothing.
    t.host.allSent();
    t.pass(5000);
    t.chunk("READOK\r\n");
    QCOMPARE(t.host.take(), QStringList{});
}

QTEST_GUILESS_MAIN(ListReadTest)
#include "test_list_read.moc"
