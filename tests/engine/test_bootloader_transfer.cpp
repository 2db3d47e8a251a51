// The bootloader transfer on its own: the bootloader's words go in as the
// analysis pass hands them over, and what it wrote, logged, showed and
// emitted comes out of a recording host, in order. Its wait runs on a
// scheduler of its own with a clock moved by hand. No engine, no line.

#include "engine/firmware/bootloader_transfer.h"
#include "engine/firmware/firmware_packet.h"
#include "engine/key_events.h"
#include "engine/serial/chunk.h"
#include "engine/timeouts.h"
#include "engine/values/texts.h"
#include "support/bootloader_access.h"
#include "support/recording_report.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <utility>

namespace {
using Control = EngineReport::Control;
using TransferEnd = BootloaderTransfer::TransferEnd;

// What the transfer did to the engine around it: every call in one trail, in
// the order it came, and the bytes written.
class RecordingHost : public BootloaderTransfer::Host, public EngineReport {
public:
    QStringList trail;
    QList<QByteArray> writes;
    int failWrite = -1;  // the write (counted from 0) the port refuses; -1: none
    QMap<Control, bool> enabled;

    std::int32_t send(const void* data, std::int32_t length) override
    {
        const QByteArray bytes(static_cast<const char*>(data), length);
        const bool refused = writes.size() == failWrite;
        writes << bytes;
        trail << (length == 2 ? QStringLiteral("send end marker")
                              : QStringLiteral("send block %1").arg((std::uint8_t(bytes[0]) << 8) | std::uint8_t(bytes[1])));
        return refused ? 0 : length;
    }
    void sendText(const char* text) override
    {
        writes << QByteArray(text);
        trail << QStringLiteral("send text %1").arg(QLatin1String(text));
    }
    EngineReport& report() override { return *this; }
    void messageAfterPass(const QString& text) override { trail << QStringLiteral("message ") + text; }
    void transferEnded() override { trail << QStringLiteral("transfer ended"); }

    void logLine(const QString& text) override { trail << QStringLiteral("log ") + text; }
    void status(int panel, const QString& text) override { trail << QStringLiteral("status %1 %2").arg(panel).arg(text); }
    void progress(int value) override { trail << QStringLiteral("progress %1").arg(value); }
    void controlEnabled(Control control, bool on) override
    {
        enabled[control] = on;
        trail << QStringLiteral("%1 %2").arg(RecordingReport::controlName(control), on ? QStringLiteral("on") : QStringLiteral("off"));
    }
    void firmwareFileShown(const QString& path) override { trail << QStringLiteral("file ") + path; }
    void message(const QString& text) override { trail << QStringLiteral("box at once ") + text; }
    void error(const QString& text) override { trail << QStringLiteral("error ") + text; }

    QStringList take() { return std::exchange(trail, {}); }
    // Only the lines of the trail that start with prefix.
    QStringList only(const QString& prefix) const
    {
        QStringList out;
        for (const QString& line : trail)
            if (line.startsWith(prefix))
                out << line;
        return out;
    }
};

Chunk chunkOf(const QByteArray& bytes)
{
    Chunk chunk;
    chunk.received = int(std::min<qsizetype>(bytes.size(), Chunk::Size));
    std::memcpy(chunk.bytes, bytes.constData(), std::size_t(chunk.received));
    return chunk;
}

// An image of size bytes that is no text (it starts with a zero), made in dir.
QString writeImage(const QTemporaryDir& dir, int size, const QString& name = QStringLiteral("image.bin"))
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 37) & 0xFF);
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the image");
    return path;
}

QByteArray imageBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The packet the bootloader expects for block of image, worked out here from
// its description: the number high byte first, 128 bytes filled with 0xFF
// after the image's end, the sum of those 128 bytes.
QByteArray expectedPacket(const QByteArray& image, int block)
{
    QByteArray data = image.mid(block * 128, 128);
    data.append(QByteArray(128 - data.size(), char(0xFF)));
    int sum = 0;
    for (char c : data)
        sum += std::uint8_t(c);
    return QByteArray(1, char(block >> 8)) + QByteArray(1, char(block & 0xFF)) + data + QByteArray(1, char(sum & 0xFF));
}

// The transfer with its host, its events and its scheduler on a clock moved by hand.
struct Bench {
    qint64 now = 0;
    RecordingHost host;
    KeyEvents events;
    Scheduler scheduler{[this] { return now; }, [](const std::function<void()>& action) { action(); }, 100};
    BootloaderTransfer boot{host, events, scheduler};
    QTemporaryDir dir;

    void pass(qint64 ms)
    {
        now += ms;
        scheduler.look();
    }
    // The bootloader's rows of one analysis pass, in their order.
    void word(const QByteArray& bytes)
    {
        const Chunk chunk = chunkOf(bytes);
        boot.Check_boot_prompt(chunk);
        boot.Check_boot_id(chunk);
        boot.Check_boot_ack(chunk);
        boot.Check_boot_nak(chunk);
    }
    // On the page, an image of size bytes taken, Program pressed.
    QString start(int size, TransferEnd end = TransferEnd::Claimed)
    {
        boot.Show_page(true);
        const QString path = writeImage(dir, size);
        if (!boot.Use_image(path).isEmpty())
            qFatal("the image was refused");
        boot.Program(end);
        return path;
    }
};

}  // namespace

class BootloaderTransferTest : public QObject {
    Q_OBJECT
private slots:
    void promptAnswered_data();
    void promptAnswered();
    void identification_data();
    void identification();
    void packetsAcknowledgedToEndMarker_data();
    void packetsAcknowledgedToEndMarker();
    void repeatResendsThePacketOutstanding();
    void repeatsAreCapped();
    void acknowledgementsOutsideATransferAreIgnored();
    void bootloaderSilent();
    void failureStops_data();
    void failureStops();
    void pageLeftMidTransfer();
    void howTheEndIsTold_data();
    void howTheEndIsTold();
};

void BootloaderTransferTest::promptAnswered_data()
{
    QTest::addColumn<bool>("page");
    QTest::addColumn<bool>("transferring");
    QTest::addColumn<bool>("answered");
    QTest::newRow("on the page") << true << false << true;
    QTest::newRow("off the page") << false << false << false;
    // A "<" among the packets would put the bootloader's count of bytes off.
    QTest::newRow("during a transfer") << true << true << false;
}

void BootloaderTransferTest::promptAnswered()
{
    QFETCH(bool, page);
    QFETCH(bool, transferring);
    QFETCH(bool, answered);
    Bench b;
    if (transferring)
        b.start(300);
    BootloaderTestAccess::setFirmwarePage(b.boot, page);
    QSignalSpy prompts(&b.events, &KeyEvents::bootPrompt);
    b.host.take();
    b.word(">");
    QCOMPARE(b.host.take(), answered ? QStringList{"send text <"} : QStringList());
    // Whoever searches the port hears of the prompt on any page.
    QCOMPARE(prompts.size(), 1);
    b.word("x>");
    QCOMPARE(prompts.size(), 1);
}

void BootloaderTransferTest::identification_data()
{
    QTest::addColumn<bool>("page");
    QTest::addColumn<bool>("image");
    QTest::addColumn<QStringList>("expected");
    const QString found = texts::kBootloaderFound + QStringLiteral("55");  // '7' is 55
    QTest::newRow("off the page") << false << false << QStringList();
    QTest::newRow("no image") << true << false << QStringList{"status 2 " + found, "Open_FW on"};
    QTest::newRow("image kept") << true << true << QStringList{"status 2 " + found, "Open_FW on", "Program on"};
}

void BootloaderTransferTest::identification()
{
    QFETCH(bool, page);
    QFETCH(bool, image);
    QFETCH(QStringList, expected);
    Bench b;
    b.boot.Show_page(page);
    if (image)
        QCOMPARE(b.boot.Use_image(writeImage(b.dir, 200)), QString());
    QSignalSpy found(&b.events, &KeyEvents::bootloaderFound);
    b.host.take();
    b.word("GC7");
    QCOMPARE(b.host.take(), expected);
    QCOMPARE(found.size(), page ? 1 : 0);
    if (page)
        QCOMPARE(found.at(0).at(0).toInt(), 55);
}

void BootloaderTransferTest::packetsAcknowledgedToEndMarker_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("one byte") << 1;
    QTest::newRow("one whole block") << 128;
    QTest::newRow("a block and a byte") << 129;
    QTest::newRow("three blocks, the last short") << 300;
}

void BootloaderTransferTest::packetsAcknowledgedToEndMarker()
{
    QFETCH(int, size);
    Bench b;
    QSignalSpy accepted(&b.events, &KeyEvents::firmwareProgress);
    QSignalSpy done(&b.events, &KeyEvents::firmwareDone);
    const QString path = b.start(size);
    const QByteArray image = imageBytes(path);
    const int blocks = (size + 127) / 128;

    QVERIFY(b.boot.transferring());
    QCOMPARE(b.host.only("log "), QStringList{"log " + texts::kProgramming});
    for (int block = 0; block < blocks; ++block) {
        QCOMPARE(b.host.writes.size(), block + 1);
        QCOMPARE(b.host.writes.constLast(), expectedPacket(image, block));
        QCOMPARE(b.host.only("progress ").constLast(),
                 QStringLiteral("progress %1").arg(firmware::progress(std::uint32_t(block + 1), std::uint32_t(size))));
        QVERIFY(b.boot.awaitingReply());
        // The "!" for this block acknowledges it: the bytes taken so far.
        b.word("!");
        QCOMPARE(accepted.size(), block + 1);
        QCOMPARE(accepted.constLast().at(0).toUInt(), uint(std::min(size, (block + 1) * 128)));
        QCOMPARE(accepted.constLast().at(1).toUInt(), uint(size));
    }
    QCOMPARE(b.host.writes.size(), blocks + 1);
    QCOMPARE(b.host.writes.constLast(), QByteArray("\xFF\xFF"));
    QVERIFY(!b.boot.transferring());
    QVERIFY(!b.boot.awaitingReply());  // nothing answers the end marker
    QVERIFY(!b.boot.imageOpen());
    QCOMPARE(b.boot.firmwarePage(), false);  // back to link polling
    QCOMPARE(done.size(), 1);
    // The end, in its order: the marker, the image dropped, polling told,
    // the log line and, once the pass is over, the box.
    const QStringList trail = b.host.take();
    QCOMPARE(trail.mid(trail.indexOf("send end marker")),
             (QStringList{"send end marker", "Program off", "Open_FW off", "file ", "transfer ended",
                          "log " + texts::kProgrammingDone, "message " + texts::kProgrammingDone}));
    // A late "!" sends nothing more.
    b.word("!");
    QCOMPARE(b.host.writes.size(), blocks + 1);
}

void BootloaderTransferTest::repeatResendsThePacketOutstanding()
{
    Bench b;
    const QByteArray image = imageBytes(b.start(400));
    b.word("!");
    b.pass(kBootReplyMs - 1);
    b.word("@");
    QCOMPARE(b.host.writes.size(), 3);
    QCOMPARE(b.host.writes.at(2), expectedPacket(image, 1));
    QCOMPARE(b.boot.block(), std::uint32_t(2));  // the next block to send stays the same
    // The wait starts afresh with the packet sent again.
    b.pass(kBootReplyMs - 1);
    QVERIFY(b.boot.transferring());
    b.word("!");
    QCOMPARE(b.host.writes.constLast(), expectedPacket(image, 2));
}

void BootloaderTransferTest::repeatsAreCapped()
{
    Bench b;
    const QByteArray image = imageBytes(b.start(400));
    // A repeat now and then is no refusal: each "!" starts the count afresh.
    for (int block = 0; block < 2; ++block) {
        for (int i = 0; i < firmware::MaxBlockRepeats; ++i)
            b.word("@");
        b.word("!");
    }
    QVERIFY(b.boot.transferring());
    QCOMPARE(b.boot.block(), std::uint32_t(3));
    QSignalSpy refused(&b.events, &KeyEvents::firmwareBlockRefused);
    b.host.take();
    const int sent = b.host.writes.size();
    for (int i = 0; i < firmware::MaxBlockRepeats; ++i)
        b.word("@");
    QCOMPARE(b.host.writes.size(), sent + firmware::MaxBlockRepeats);
    QCOMPARE(b.host.writes.constLast(), expectedPacket(image, 2));
    QVERIFY(refused.isEmpty());
    b.host.take();
    // One more is one too many: the transfer stops instead of resending for ever.
    b.word("@");
    QCOMPARE(b.host.writes.size(), sent + firmware::MaxBlockRepeats);
    QVERIFY(!b.boot.transferring());
    QVERIFY(!b.boot.awaitingReply());
    const QString line = texts::kBootloaderRefusesBlock.arg(3);  // the user counts from 1
    QCOMPARE(b.host.take(), (QStringList{"progress 0", "Program on", "Open_FW on", "log " + line, "message " + line}));
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.at(0).at(0).toUInt(), 3u);
    // The image stays for a new transfer from block 0.
    QVERIFY(b.boot.imageOpen());
    QCOMPARE(b.boot.block(), std::uint32_t(0));
    b.word("@");
    b.word("!");
    QCOMPARE(b.host.writes.size(), sent + firmware::MaxBlockRepeats);
}

void BootloaderTransferTest::acknowledgementsOutsideATransferAreIgnored()
{
    Bench b;
    b.boot.Show_page(true);
    QCOMPARE(b.boot.Use_image(writeImage(b.dir, 300)), QString());
    b.host.take();
    b.word("!");
    b.word("@");
    b.boot.Program_data(false);
    QVERIFY(b.host.writes.isEmpty());
    QVERIFY(b.host.take().isEmpty());
    QVERIFY(!b.boot.awaitingReply());
}

void BootloaderTransferTest::bootloaderSilent()
{
    Bench b;
    QSignalSpy stopped(&b.events, &KeyEvents::firmwareStopped);
    b.start(300);
    b.pass(kBootReplyMs - 1);
    b.word("!");  // each packet waits afresh
    b.pass(kBootReplyMs - 1);
    QVERIFY(b.boot.transferring());
    b.host.take();
    b.pass(1);
    QVERIFY(!b.boot.transferring());
    // The time-out says so; the image is kept for when the bootloader answers again.
    QCOMPARE(b.host.take(), (QStringList{"progress 0", "Program off", "Open_FW off",
                                         "log " + texts::kProgrammingAborted.arg(texts::kBootloaderSilent)}));
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.at(0).at(0).toString(), texts::kBootloaderSilent);
    QVERIFY(b.boot.imageOpen());
    QCOMPARE(b.boot.block(), std::uint32_t(0));
    // Its "GC" brings "Обновить" back, and the transfer starts from block 0.
    b.word("GC7");
    QVERIFY(b.host.enabled.value(Control::Program));
    b.boot.Program();
    QCOMPARE(b.host.writes.constLast().left(2), QByteArray(2, '\0'));
}

void BootloaderTransferTest::failureStops_data()
{
    QTest::addColumn<int>("failWrite");   // the write the port refuses, -1 none
    QTest::addColumn<bool>("shrink");     // the image file shrinks after it was chosen
    QTest::addColumn<QString>("reason");
    QTest::newRow("file shrank") << -1 << true << texts::kFirmwareReadError;
    QTest::newRow("first packet not written") << 0 << false << texts::kPortWriteError;
    QTest::newRow("second packet not written") << 1 << false << texts::kPortWriteError;
    QTest::newRow("end marker not written") << 3 << false << texts::kPortWriteError;
}

void BootloaderTransferTest::failureStops()
{
    QFETCH(int, failWrite);
    QFETCH(bool, shrink);
    QFETCH(QString, reason);
    Bench b;
    b.host.failWrite = failWrite;
    QSignalSpy stopped(&b.events, &KeyEvents::firmwareStopped);
    QSignalSpy done(&b.events, &KeyEvents::firmwareDone);
    b.boot.Show_page(true);
    const QString path = writeImage(b.dir, 300);
    QCOMPARE(b.boot.Use_image(path), QString());
    if (shrink)
        QVERIFY(QFile::resize(path, 200));  // block 1 now lacks 56 of its 128 bytes
    b.boot.Program();
    for (int i = 0; i < 3 && b.boot.transferring(); ++i)
        b.word("!");
    QVERIFY(!b.boot.transferring());
    QVERIFY(!b.boot.awaitingReply());
    QCOMPARE(b.host.only("log ").constLast(), "log " + texts::kProgrammingAborted.arg(reason));
    QCOMPARE(stopped.size(), 1);
    QVERIFY(done.isEmpty());
    QVERIFY(!b.host.trail.contains("transfer ended"));
    // Nothing that is not the image went out.
    QCOMPARE(b.host.writes.size(), failWrite < 0 ? 1 : failWrite + 1);
    // The image goes with the failure.
    QVERIFY(!b.boot.imageOpen());
    QVERIFY(!b.host.enabled.value(Control::Program));
    QCOMPARE(b.host.only("progress ").constLast(), QStringLiteral("progress 0"));
}

void BootloaderTransferTest::pageLeftMidTransfer()
{
    Bench b;
    b.start(300);
    b.host.take();
    b.boot.Show_page(false);
    QCOMPARE(b.boot.firmwarePage(), false);
    QVERIFY(!b.boot.transferring());
    QVERIFY(!b.boot.awaitingReply());
    QVERIFY(!b.boot.imageOpen());
    QCOMPARE(b.host.take(), (QStringList{"progress 0", "Program off", "Open_FW off", "file ",
                                         "log " + texts::kProgrammingAborted.arg(texts::kOtherPageChosen)}));
    // Off the page the bootloader's words do nothing.
    const int sent = b.host.writes.size();
    b.word("!");
    b.word(">");
    QCOMPARE(b.host.writes.size(), sent);
}

void BootloaderTransferTest::howTheEndIsTold_data()
{
    QTest::addColumn<bool>("keyToConfirm");
    QTest::addColumn<bool>("jobClaims");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("claimed") << false << false
                             << QStringList{"log " + texts::kProgrammingDone, "message " + texts::kProgrammingDone};
    QTest::newRow("claimed, a job says it") << false << true << QStringList();
    QTest::newRow("key to confirm") << true << false << QStringList{"log " + texts::kEndMarkerSentAwaitingKey};
    // The job waits for the key: the end marker is no fact of its own to claim.
    QTest::newRow("key to confirm, a job runs") << true << true << QStringList{"log " + texts::kEndMarkerSentAwaitingKey};
}

void BootloaderTransferTest::howTheEndIsTold()
{
    QFETCH(bool, keyToConfirm);
    QFETCH(bool, jobClaims);
    QFETCH(QStringList, told);
    Bench b;
    QObject job;
    if (jobClaims)
        b.events.claim(&job, [](const JobFact& fact) { return fact.kind == JobFact::TransferDone; });
    QSignalSpy done(&b.events, &KeyEvents::firmwareDone);
    b.start(10, keyToConfirm ? TransferEnd::KeyToConfirm : TransferEnd::Claimed);
    b.host.take();
    b.word("!");
    QStringList trail = b.host.take();
    QCOMPARE(trail.mid(trail.indexOf("transfer ended") + 1), told);
    QCOMPARE(done.size(), 1);
}

QTEST_GUILESS_MAIN(BootloaderTransferTest)
#include "test_bootloader_transfer.moc"
