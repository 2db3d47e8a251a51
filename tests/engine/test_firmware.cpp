// The firmware update: the bootloader's replies, choosing the image, and the
// block transfer with its packets, repeats, end marker and progress.

#include "engine/files/backup_file.h"
#include "engine/files/numbers_csv.h"
#include "engine/firmware/firmware_packet.h"
#include "engine/serial/text_codec.h"
#include "support/engine_fixture.h"
#include "support/firmware_packets.h"
#include "support/test_files.h"
#include "support/port_watcher_access.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

namespace {
const QString kDone = QStringLiteral("Программирование завершено");
const QString kStarted = QStringLiteral("Идет программирование. Ждите...");
const QString kBadImage = QStringLiteral("Некорректный файл прошивки");
const QString kCannotOpen = QStringLiteral("Не удается открыть файл");
const QString kBootSilent = QStringLiteral("Программирование прервано: загрузчик не отвечает");
constexpr int kBootWaitMs = 5000;
const QString kPortLost = QStringLiteral("Программирование прервано: порт отключен");
const QString kSettingsFile = QStringLiteral("Это файл конфигурации, а не прошивки");
const QString kVersion = QStringLiteral("Coeдинение установлено: Загрузчик v.");
const QString kWaiting = QStringLiteral("Ожидается соединение с загрузчиком...");
const QByteArray kEndMarker("\xFF\xFF", 2);
using Control = EngineReport::Control;

// The firmware page is page 3.
void showPage(EngineFixture& f, int page) { f->Show_firmware_page(page == 3); }

// The port open, the firmware page shown, the bootloader prompted and identified.
void meetBootloader(EngineFixture& f)
{
    f.openPort();
    showPage(f, 3);
    f.deliver(">");
    f.deliver("GC\x05");
    f.takeWrites();
    f.takeLog();
}

// Takes an image file, as the front-end does once the user chose it; the
// text of a refusal's message box, or "".
QString chooseImage(EngineFixture& f, const QString& path) { return f->Boot().Use_image(path); }

// Image sizes for the refusal cases: a missing file and a folder have no size.
constexpr int kMissing = -1;
constexpr int kFolder = -3;
constexpr int kFifo = -4;
} // namespace

class FirmwareTest : public QObject {
    Q_OBJECT
private slots:
    void packetLayout();
    void progressAndBlockLengths_data();
    void progressAndBlockLengths();
    void transferIsByteExact_data();
    void transferIsByteExact();
    void repeatRequestResendsTheSamePacket();
    void refusedFiles_data();
    void refusedFiles();
    void textIsNoFirmware_data();
    void textIsNoFirmware();
    void extensionTellsAConfigurationFile_data();
    void extensionTellsAConfigurationFile();
    void secondAcceptedFileReplacesTheFirst();
    void bootloaderIdentification_data();
    void bootloaderIdentification();
    void promptIsAnsweredEveryTime();
    void repliesOutsideATransferAreIgnored_data();
    void repliesOutsideATransferAreIgnored();
    void leavingThePageStopsTheTransfer();
    void bootloaderRestartStopsTheTransfer();
    void fileThatShrankStopsTheTransfer();
    void writeFailureStopsTheTransfer_data();
    void writeFailureStopsTheTransfer();
    void portLostMidTransfer();
    void portComesBackOnTheFirmwarePage_data();
    void portComesBackOnTheFirmwarePage();
    void silentBootloaderStopsAndKeepsTheImage_data();
    void silentBootloaderStopsAndKeepsTheImage();
    void slowBootloaderFinishesAndNothingWaitsAfterTheEnd();
    void repeatsOfOneBlockAreCapped_data();
    void repeatsOfOneBlockAreCapped();
    void strayOkLeavesTheLineACable_data();
    void strayOkLeavesTheLineACable();
};

void FirmwareTest::packetLayout()
{
    std::uint8_t packet[firmware::PacketSize];
    std::memset(packet, 0xAA, sizeof packet);

    // 128 data bytes of 0x01: checksum 0x80; the number goes high byte first
    // and is not summed.
    const QByteArray ones(128, char(1));
    firmware::buildPacket(packet, 0x0102, reinterpret_cast<const std::uint8_t*>(ones.constData()), 128);
    QCOMPARE(packet[0], std::uint8_t(0x01));
    QCOMPARE(packet[1], std::uint8_t(0x02));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(packet + 2), 128), ones);
    QCOMPARE(packet[130], std::uint8_t(0x80));

    // A short block: 72 zero bytes, then 56 bytes of 0xFF padding, all of
    // them summed: 56 * 255 = 14280 = 0xC8 modulo 256. Nothing of the
    // previous packet survives in the padding.
    const QByteArray zeros(72, char(0));
    firmware::buildPacket(packet, 1, reinterpret_cast<const std::uint8_t*>(zeros.constData()), 72);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(packet + 2), 72), zeros);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(packet + 74), 56), QByteArray(56, char(0xFF)));
    QCOMPARE(packet[130], std::uint8_t(0xC8));

    // A count above the block size never writes past the packet.
    std::uint8_t big[300];
    std::memset(big, 2, sizeof big);
    std::uint8_t guarded[firmware::PacketSize + 1];
    guarded[firmware::PacketSize] = 0x5A;
    firmware::buildPacket(guarded, 3, big, sizeof big);
    QCOMPARE(guarded[firmware::PacketSize], std::uint8_t(0x5A));
    QCOMPARE(guarded[130], std::uint8_t(0x00));  // 128 * 2 = 256
}

void FirmwareTest::progressAndBlockLengths_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("lengths");   // per block, then 0
    QTest::addColumn<QList<int>>("progress");  // after each block
    QTest::newRow("200 bytes") << 200 << QList<int>{128, 72, 0} << QList<int>{640, 1000};
    QTest::newRow("256 bytes") << 256 << QList<int>{128, 128, 0} << QList<int>{500, 1000};
    QTest::newRow("1 byte") << 1 << QList<int>{1, 0} << QList<int>{1000};
    QTest::newRow("129 bytes") << 129 << QList<int>{128, 1, 0} << QList<int>{992, 1000};
}

void FirmwareTest::progressAndBlockLengths()
{
    QFETCH(int, size);
    QFETCH(QList<int>, lengths);
    QFETCH(QList<int>, progress);
    for (int b = 0; b < lengths.size(); ++b)
        QCOMPARE(int(firmware::blockLength(std::uint32_t(b), std::uint32_t(size))), lengths[b]);
    for (int b = 0; b < progress.size(); ++b)
        QCOMPARE(firmware::progress(std::uint32_t(b + 1), std::uint32_t(size)), progress[b]);
}

void FirmwareTest::transferIsByteExact_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("progress");  // empty: 128000 * blocks / size, at most 1000
    QTest::newRow("200 bytes, short last block") << 200 << QList<int>{640, 1000};
    QTest::newRow("256 bytes, whole blocks") << 256 << QList<int>{500, 1000};
    QTest::newRow("1 byte") << 1 << QList<int>{1000};
    QTest::newRow("one whole block") << 128 << QList<int>{1000};
    QTest::newRow("5 blocks and 45 bytes") << 5 * 128 + 45 << QList<int>();
    QTest::newRow("largest image, 120 blocks") << 15360 << QList<int>();
}

void FirmwareTest::transferIsByteExact()
{
    QFETCH(int, size);
    QFETCH(QList<int>, progress);
    QTemporaryDir dir;
    const QByteArray image = makeImage(size);
    const QString path = writeFile(dir, QStringLiteral("image.bin"), image);
    const int blocks = (size + 127) / 128;

    EngineFixture f;
    f.openPort();
    f.report().progressValue = 700;
    showPage(f, 3);
    QCOMPARE(f->Boot().firmwarePage(), true);
    QVERIFY(!f->Watcher->polling());
    QCOMPARE(f.statusText(2), kWaiting);
    QCOMPARE(f.report().progressValue, 0);

    // The handshake: prompt and answer, then the identification.
    f.takeWrites();
    f.deliver(">");
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"<"});
    QVERIFY(!f.isEnabled(Control::Open_FW));
    f.deliver("GC\x03");
    QCOMPARE(f.statusText(2), kVersion + QStringLiteral("3"));
    QVERIFY(f.isEnabled(Control::Open_FW));
    QVERIFY(!f.isEnabled(Control::Program));

    QCOMPARE(chooseImage(f, path), QString());
    QCOMPARE(QFileInfo(f.report().firmwareFile), QFileInfo(path));
    QCOMPARE(f.report().firmwareFile, QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    QVERIFY(f.isEnabled(Control::Program));
    QCOMPARE(f->Boot().imageSize(), std::uint32_t(size));
    f.takeLog();

    f->Boot().Program();
    QVERIFY(!f.isEnabled(Control::Program));
    QCOMPARE(f.takeLog(), QStringList{kStarted});
    for (int b = 0; b < blocks; ++b) {
        if (b > 0)
            f.deliver("!");
        const QList<QByteArray> writes = f.takeWrites();
        QCOMPARE(writes.size(), 1);
        verifyPacket(writes.first(), image, b);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(f->Boot().block(), std::uint32_t(b + 1));
        const int expected = progress.isEmpty() ? qMin(1000, (b + 1) * 128000 / size) : progress[b];
        QCOMPARE(f.report().progressValue, expected);
    }
    QCOMPARE(f.report().progressValue, 1000);
    QVERIFY(f.takeLog().isEmpty());

    // The first acknowledgement after the last block brings the end marker.
    PortWatcherTestAccess::setLinkUp(*f->Watcher, true);
    f.deliver("!");
    QCOMPARE(f.takeWrites(), QList<QByteArray>{kEndMarker});
    QCOMPARE(f->Boot().firmwarePage(), false);
    QVERIFY(!f->Link_state().answering);
    QVERIFY(f->Watcher->polling());
    QVERIFY(!f.isEnabled(Control::Open_FW));
    QVERIFY(!f.isEnabled(Control::Program));
    QVERIFY(f.report().firmwareFile.isEmpty());
    QVERIFY(!f->Boot().imageOpen());
    QCOMPARE(f.takeLog(), QStringList{kDone});
    // The message box waits until the analysis pass has ended.
    QVERIFY(f.report().messages.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(f.report().messages, QStringList{kDone});

    // Further bootloader replies are no longer interpreted.
    f.deliver("!");
    f.deliver("@");
    QVERIFY(f.takeWrites().isEmpty());
}

void FirmwareTest::repeatRequestResendsTheSamePacket()
{
    QTemporaryDir dir;
    const QByteArray image = makeImage(7 * 128 + 10, 3);
    EngineFixture f;
    meetBootloader(f);
    chooseImage(f, writeFile(dir, QStringLiteral("fw.bin"), image));
    f->Boot().Program();
    // A repeat of block 0, right after Program.
    f.deliver("@");
    QList<QByteArray> writes = f.takeWrites();
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes[1], writes[0]);
    for (int b = 1; b <= 5; ++b)
        f.deliver("!");
    const QList<QByteArray> block5 = f.takeWrites().mid(4);
    QCOMPARE(block5.size(), 1);
    verifyPacket(block5.first(), image, 5);
    const int progressAfter5 = f.report().progressValue;

    // As often as asked: the same packet, number and checksum included.
    for (int i = 0; i < 3; ++i) {
        f.deliver("@");
        QCOMPARE(f.takeWrites(), block5);
    }
    QCOMPARE(f->Boot().block(), std::uint32_t(6));
    QCOMPARE(f.report().progressValue, progressAfter5);
    f.deliver("!");
    writes = f.takeWrites();
    QCOMPARE(writes.size(), 1);
    verifyPacket(writes.first(), image, 6);
    // A repeat of the short last block keeps its padding.
    f.deliver("!");
    const QList<QByteArray> last = f.takeWrites();
    verifyPacket(last.first(), image, 7);
    f.deliver("@");
    QCOMPARE(f.takeWrites(), last);
    f.deliver("!");
    QCOMPARE(f.takeWrites(), QList<QByteArray>{kEndMarker});
}

void FirmwareTest::refusedFiles_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("earlierFile");  // a good file was chosen before
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("message");  // the message box the refusal asks for; "" none
    struct Case {
        const char* name;
        int size;
        QString fileName;
        QStringList log;
        QString message;
    };
    const QString bin = QStringLiteral("refused.bin");
    const Case cases[] = {
        {"one byte too large", 15361, bin, {QStringLiteral("Файл прошивки больше 15360 байт")}, kBadImage},
        {"empty", 0, bin, {QStringLiteral("Файл прошивки пуст")}, kBadImage},
        {"missing", kMissing, bin, {kCannotOpen}, {}},
        {"a folder", kFolder, bin, {kCannotOpen}, {}},
        // Opened for reading, a FIFO nobody writes to would hold the program.
        {"a FIFO", kFifo, bin, {kCannotOpen, QStringLiteral("Файл @: это канал (FIFO), а не файл")}, {}},
        // A configuration file fits the size limit; as a program it would
        // leave the key without a working application.
        {"configuration file", 60, QStringLiteral("settings.fcd"), {kSettingsFile}, kBadImage},
    };
    for (const Case& c : cases)
        for (bool earlier : {false, true})
            QTest::addRow("%s%s", c.name, earlier ? ", earlier file kept" : "")
                << c.size << c.fileName << earlier << c.log << c.message;
}

void FirmwareTest::refusedFiles()
{
    QFETCH(int, size);
    QFETCH(QString, fileName);
    QFETCH(bool, earlierFile);
    QFETCH(QStringList, log);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QByteArray good = makeImage(300, 9);
    EngineFixture f;
    meetBootloader(f);
    QString shown;
    if (earlierFile) {
        chooseImage(f, writeFile(dir, QStringLiteral("good.bin"), good));
        shown = f.report().firmwareFile;
        f.takeLog();
    }

    QString path = dir.filePath(QStringLiteral("missing.bin"));
    if (size >= 0)
        path = writeFile(dir, fileName, makeImage(size));
    if (size == kFolder) {
        path = dir.filePath(QStringLiteral("folder.bin"));
        QVERIFY(QDir().mkdir(path));
    }
    if (size == kFifo) {
        path = dir.filePath(QStringLiteral("fifo.bin"));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    }
    for (QString& line : log)
        line.replace(u'@', path);
    f.report().entries.clear();
    QCOMPARE(chooseImage(f, path), message);
    QCOMPARE(f.takeLog(), log);
    QVERIFY(f.report().messages.isEmpty());  // the front-end shows the refusal

    // A refused choice changes nothing: the earlier file, if any, is still
    // the one that is shown and sent.
    QCOMPARE(f.report().entries.filter(QRegularExpression(QStringLiteral("^(file|enable):"))), QStringList());
    QCOMPARE(f.report().firmwareFile, shown);
    QCOMPARE(f.isEnabled(Control::Program), earlierFile);
    QCOMPARE(f->Boot().imageOpen(), earlierFile);
    QCOMPARE(f->Boot().imageSize(), earlierFile ? std::uint32_t(good.size()) : std::uint32_t(0));
    QVERIFY(f.isEnabled(Control::Open_FW));
    if (!earlierFile)
        return;
    f->Boot().Program();
    for (int b = 0; b < 3; ++b) {
        if (b > 0)
            f.deliver("!");
        const QList<QByteArray> writes = f.takeWrites();
        QCOMPARE(writes.size(), 1);
        verifyPacket(writes.first(), good, b);
    }
}

void FirmwareTest::textIsNoFirmware_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");
    backup::Backup key;
    key.numbers = {KeyNumber{QStringLiteral("89161234567"), 12}, KeyNumber{QStringLiteral("89031112233"), 0}};
    key.block = QByteArray(60, '\0');
    key.taken = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    key.port = QStringLiteral("ttyUSB0");
    QTest::newRow("the tool's own backup") << backup::toJson(key) << true;
    QTest::newRow("a list of numbers") << numbers_csv::write(key.numbers) << true;
    QTest::newRow("a settings file") << toWire(QStringLiteral("[Config]\r\nPort=COM1\r\nBaudrate=12\r\n")) << true;
    QTest::newRow("Russian text in Windows-1251") << toWire(QStringLiteral("Подъезд 2, квартиры 1-40\r\n")) << true;
    QTest::newRow("Russian text in UTF-8") << QStringLiteral("Подъезд 2\tкв. 12\n").toUtf8() << true;
    QTest::newRow("text without a line end") << QByteArray("89161234567;12") << true;
    QTest::newRow("an image") << makeImage(1000) << false;
    QTest::newRow("text with one zero byte") << QByteArray("Port=COM1\r\n\0Baudrate=12\r\n", 24) << false;
    QTest::newRow("text with an escape") << QByteArray("\x1B[1mPort=COM1\r\n") << false;
    QTest::newRow("letters in neither encoding") << QByteArray("\xCF\xEE\x98\xF0\xF2") << false;
}

void FirmwareTest::textIsNoFirmware()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    EngineFixture f;
    meetBootloader(f);
    // The name does not matter: a ".bin" that is text is refused all the same.
    QCOMPARE(chooseImage(f, writeFile(dir, QStringLiteral("image.bin"), bytes)), refused ? kBadImage : QString());
    QCOMPARE(f.takeLog(), refused ? QStringList{QStringLiteral("Это не файл прошивки")} : QStringList());
    QCOMPARE(f.isEnabled(Control::Program), !refused);
    QCOMPARE(f->Boot().imageOpen(), !refused);
}

void FirmwareTest::extensionTellsAConfigurationFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("refused");
    QTest::newRow("lower case") << "key.fcd" << true;
    QTest::newRow("upper case") << "KEY.FCD" << true;
    QTest::newRow("mixed case") << "key.Fcd" << true;
    QTest::newRow("image") << "key.bin" << false;
    QTest::newRow("fcd only inside the name") << "key.fcd.bin" << false;
    QTest::newRow("named fcd") << "fcd" << false;
    QTest::newRow("no extension") << "firmware" << false;
}

void FirmwareTest::extensionTellsAConfigurationFile()
{
    QFETCH(QString, fileName);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    EngineFixture f;
    meetBootloader(f);
    QCOMPARE(chooseImage(f, writeFile(dir, fileName, makeImage(60))), refused ? kBadImage : QString());
    QCOMPARE(f.takeLog(), refused ? QStringList{kSettingsFile} : QStringList());
    QCOMPARE(f.isEnabled(Control::Program), !refused);
    QCOMPARE(f.report().firmwareFile.isEmpty(), refused);
}

void FirmwareTest::secondAcceptedFileReplacesTheFirst()
{
    QTemporaryDir dir;
    const QByteArray first = makeImage(1000, 1);
    const QByteArray second = makeImage(150, 2);
    EngineFixture f;
    meetBootloader(f);
    chooseImage(f, writeFile(dir, QStringLiteral("first.bin"), first));
    const QString secondPath = writeFile(dir, QStringLiteral("second.bin"), second);
    chooseImage(f, secondPath);
    QCOMPARE(QFileInfo(f.report().firmwareFile), QFileInfo(secondPath));
    QCOMPARE(f->Boot().imageSize(), std::uint32_t(150));
    f->Boot().Program();
    verifyPacket(f.takeWrites().value(0), second, 0);
    f.deliver("!");
    verifyPacket(f.takeWrites().value(0), second, 1);
    f.deliver("!");
    QCOMPARE(f.takeWrites(), QList<QByteArray>{kEndMarker});
}

void FirmwareTest::bootloaderIdentification_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("status");  // empty: not recognised
    QTest::newRow("version 3") << QByteArray("GC\x03", 3) << kVersion + "3";
    QTest::newRow("version 255") << QByteArray("GC\xFF", 3) << kVersion + "255";
    QTest::newRow("only GC: the chunk's zeros give 0") << QByteArray("GC") << kVersion + "0";
    QTest::newRow("more bytes follow") << QByteArray("GC\x0C\r\n") << kVersion + "12";
    QTest::newRow("not at the start") << QByteArray("xGC\x03") << QString();
    QTest::newRow("G alone") << QByteArray("G") << QString();
    QTest::newRow("lower case") << QByteArray("gc\x03") << QString();
}

void FirmwareTest::bootloaderIdentification()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QString, status);
    EngineFixture f;
    f.openPort();
    showPage(f, 3);
    f.deliver(chunk);
    QCOMPARE(f.statusText(2), status.isEmpty() ? kWaiting : status);
    QCOMPARE(f.isEnabled(Control::Open_FW), !status.isEmpty());
    if (!status.isEmpty())  // Latin C, o, e
        QCOMPARE(f.statusText(2).left(3).toLatin1(), QByteArray("Coe"));
}

void FirmwareTest::promptIsAnsweredEveryTime()
{
    EngineFixture f;
    f.openPort();
    showPage(f, 3);
    f.takeWrites();
    for (int i = 0; i < 3; ++i)
        f.deliver(">");
    QCOMPARE(f.takeWrites(), (QList<QByteArray>{"<", "<", "<"}));
    f.deliver(">>>");  // one chunk, one answer
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"<"});
    f.deliver("x>");
    QVERIFY(f.takeWrites().isEmpty());

    // In debug mode the answer shows in the log, before the chunk's echo.
    f->Debug_mode = 1;
    f.takeLog();
    f.deliver(">");
    QCOMPARE(f.takeLog(), (QStringList{QStringLiteral("<"), QStringLiteral(">")}));
}

void FirmwareTest::repliesOutsideATransferAreIgnored_data()
{
    QTest::addColumn<bool>("firmwarePage");
    QTest::addColumn<QByteArray>("chunk");
    for (const char* chunk : {">", "GC\x03", "!", "@"})
        QTest::addRow("other page, %s", chunk) << false << QByteArray(chunk);
    // On the firmware page with a file chosen but Program not pressed.
    for (const char* chunk : {"!", "@"})
        QTest::addRow("before Program, %s", chunk) << true << QByteArray(chunk);
}

void FirmwareTest::repliesOutsideATransferAreIgnored()
{
    QFETCH(bool, firmwarePage);
    QFETCH(QByteArray, chunk);
    QTemporaryDir dir;
    EngineFixture f;
    f.openPort();
    if (firmwarePage) {
        meetBootloader(f);
        chooseImage(f, writeFile(dir, QStringLiteral("fw.bin"), makeImage(500)));
    } else {
        showPage(f, 1);
        f->Watcher->stopPolling();
    }
    f.takeWrites();
    const QString status = f.statusText(2);
    f.deliver(chunk);
    QVERIFY(f.takeWrites().isEmpty());
    QCOMPARE(f.statusText(2), status);
    QCOMPARE(f.isEnabled(Control::Open_FW), firmwarePage);
    QCOMPARE(f.isEnabled(Control::Program), firmwarePage);
    QCOMPARE(f->Boot().block(), std::uint32_t(0));
    QCOMPARE(f.report().progressValue, 0);
}

void FirmwareTest::leavingThePageStopsTheTransfer()
{
    QTemporaryDir dir;
    EngineFixture f;
    meetBootloader(f);
    chooseImage(f, writeFile(dir, QStringLiteral("fw.bin"), makeImage(1000)));
    f->Boot().Program();
    f.deliver("!");
    QCOMPARE(f.takeWrites().size(), 2);
    f.takeLog();

    showPage(f, 0);
    QCOMPARE(f->Boot().firmwarePage(), false);
    QVERIFY(!f->Boot().imageOpen());
    QCOMPARE(f->Boot().block(), std::uint32_t(0));
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Программирование прервано: выбрана другая страница")});
    f.deliver("!");
    QVERIFY(f.takeWrites().isEmpty());

    // Back on the page, the transfer does not resume.
    showPage(f, 3);
    f.deliver("!");
    f.deliver("@");
    QVERIFY(f.takeWrites().isEmpty());
    QVERIFY(!f.isEnabled(Control::Program));
    QVERIFY(!f.isEnabled(Control::Open_FW));
    f.deliver("GC\x01");
    QVERIFY(f.isEnabled(Control::Open_FW));
    // A further page change without a transfer logs nothing.
    showPage(f, 1);
    QVERIFY(f.takeLog().isEmpty());
}

void FirmwareTest::bootloaderRestartStopsTheTransfer()
{
    QTemporaryDir dir;
    EngineFixture f;
    meetBootloader(f);
    chooseImage(f, writeFile(dir, QStringLiteral("fw.bin"), makeImage(1000)));
    f->Boot().Program();
    QVERIFY(!f.isEnabled(Control::Open_FW));  // the image of a running transfer stays
    f.takeWrites();
    f.takeLog();
    f.deliver("GC\x06");
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Программирование прервано: загрузчик перезапущен")});
    QCOMPARE(f.statusText(2), kVersion + "6");
    QVERIFY(f.isEnabled(Control::Open_FW));
    QVERIFY(!f.isEnabled(Control::Program));
    QVERIFY(!f->Boot().imageOpen());
    f.deliver("!");
    QVERIFY(f.takeWrites().isEmpty());
}

void FirmwareTest::fileThatShrankStopsTheTransfer()
{
    QTemporaryDir dir;
    const QByteArray image = makeImage(300);
    const QString path = writeFile(dir, QStringLiteral("fw.bin"), image);
    EngineFixture f;
    meetBootloader(f);
    chooseImage(f, path);
    QVERIFY(QFile::resize(path, 200));  // block 1 now lacks 56 of its 128 bytes
    f->Boot().Program();
    verifyPacket(f.takeWrites().value(0), image, 0);
    f.takeLog();
    f.deliver("!");
    QVERIFY(f.takeWrites().isEmpty());  // nothing that is not the image goes out
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Программирование прервано: ошибка чтения файла прошивки")});
    QVERIFY(!f->Boot().imageOpen());
    f.deliver("@");
    QVERIFY(f.takeWrites().isEmpty());
    QCoreApplication::processEvents();
    QVERIFY(f.report().messages.isEmpty());  // no success reported
}

void FirmwareTest::writeFailureStopsTheTransfer_data()
{
    QTest::addColumn<int>("acksBefore");   // "!" delivered before the writes fail
    QTest::addColumn<QByteArray>("reply");  // what the bootloader then sends ("" = Program itself)
    QTest::newRow("first packet") << -1 << QByteArray();
    QTest::newRow("next packet") << 0 << QByteArray("!");
    QTest::newRow("repeat") << 1 << QByteArray("@");
    QTest::newRow("end marker") << 1 << QByteArray("!");
}

void FirmwareTest::writeFailureStopsTheTransfer()
{
    QFETCH(int, acksBefore);
    QFETCH(QByteArray, reply);
    QTemporaryDir dir;
    EngineFixture f;
    meetBootloader(f);
    chooseImage(f, writeFile(dir, QStringLiteral("fw.bin"), makeImage(200)));
    if (acksBefore >= 0)
        f->Boot().Program();
    for (int i = 0; i < acksBefore; ++i)
        f.deliver("!");
    f.takeLog();
    f.line().failWrites = true;
    if (reply.isEmpty())
        f->Boot().Program();
    else
        f.deliver(reply);
    QCOMPARE(f.takeLog().constLast(), QStringLiteral("Программирование прервано: ошибка записи в порт"));
    QVERIFY(!f->Boot().imageOpen());
    QCOMPARE(f->Boot().firmwarePage(), true);  // still on the page: a new bootloader answer may follow
    QCoreApplication::processEvents();
    QVERIFY(f.report().messages.isEmpty());  // never reported as done
}

void FirmwareTest::portLostMidTransfer()
{
    QTemporaryDir dir;
    EngineFixture f;
    meetBootloader(f);
    chooseImage(f, writeFile(dir, QStringLiteral("fw.bin"), makeImage(1000)));
    f->Boot().Program();
    f.deliver("!");
    f.takeWrites();
    f.takeLog();
    f.line().unplug();
    QVERIFY(!f->Comm_port->Connected());
    QCOMPARE(f.takeLog(), (QStringList{QStringLiteral("Порт COM1 отключен"), kPortLost}));
    // A reply that was already under way reaches no open port.
    f.deliver("!");
    f->Boot().Program_data(false);
    f->Boot().Program_data(true);
    QVERIFY(f.takeWrites().isEmpty());
    QVERIFY(f.takeLog().isEmpty());
    QCOMPARE(f.report().progressValue, 0);
    QVERIFY(f->Boot().imageOpen());  // kept for a new transfer once the port is back
    QVERIFY(!f.isEnabled(Control::Program));
    QCoreApplication::processEvents();
    QVERIFY(f.report().messages.isEmpty());
}

void FirmwareTest::portComesBackOnTheFirmwarePage_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("during a transfer") << QStringLiteral("transfer");
    QTest::newRow("waiting for the bootloader") << QStringLiteral("waiting");
    QTest::newRow("lost on another page") << QStringLiteral("other page");
}

void FirmwareTest::portComesBackOnTheFirmwarePage()
{
    // The cable is pulled and plugged in again: the port reopens by itself,
    // without a probe that would disturb the bootloader, and a new transfer
    // runs to its end.
    QFETCH(QString, when);
    QTemporaryDir dir;
    const QByteArray image = makeImage(3 * 128 + 5);
    const QString path = writeFile(dir, QStringLiteral("fw.bin"), image);
    EngineFixture f;
    if (when == QLatin1String("other page")) {
        f.openPort();
        f.line().unplug();
        showPage(f, 3);
    } else {
        meetBootloader(f);
        if (when == QLatin1String("transfer")) {
            chooseImage(f, path);
            f->Boot().Program();
            f.deliver("!");
        }
        f.line().unplug();
    }
    f.takeWrites();
    const QStringList lost = f.takeLog();
    QCOMPARE(lost.contains(kPortLost), when == QLatin1String("transfer"));
    QVERIFY(!f->Link_state().portOpen);
    QVERIFY(f->Watcher->polling());
    const int opened = f.line().openCount;

    f.line().openable = {};  // still unplugged: the tick keeps trying
    f->Watcher->Timer_sysTimer();
    f->Watcher->Timer_sysTimer();
    QVERIFY(f->Watcher->polling());
    f.line().openable = {QStringLiteral("*")};
    f->Watcher->Timer_sysTimer();
    QCOMPARE(f.line().openCount, opened + 1);
    QCOMPARE(f.line().openedName, QStringLiteral("COM1"));
    QVERIFY(f->Link_state().portOpen);
    QVERIFY(!f->Watcher->polling());
    QCOMPARE(f.statusText(1), QStringLiteral("COM1"));
    QCOMPARE(f.statusText(2), kWaiting);
    f->Watcher->Timer_sysTimer();  // even a stray tick sends no probe
    QVERIFY(f.takeWrites().isEmpty());
    QCOMPARE(f->Boot().firmwarePage(), true);

    f.deliver(">");
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"<"});
    f.deliver("GC\x04");
    QVERIFY(f.isEnabled(Control::Open_FW));
    if (when == QLatin1String("transfer"))
        QVERIFY(f.isEnabled(Control::Program));  // the image chosen before is ready
    else
        chooseImage(f, path);
    QCOMPARE(QFileInfo(f.report().firmwareFile), QFileInfo(path));
    f.takeLog();
    f->Boot().Program();
    for (int b = 0; b < 4; ++b) {
        if (b > 0)
            f.deliver("!");
        verifyPacket(f.takeWrites().value(0), image, b);
    }
    f.deliver("!");
    QCOMPARE(f.takeWrites(), QList<QByteArray>{kEndMarker});
    QCOMPARE(f.takeLog(), (QStringList{kStarted, kDone}));
}

void FirmwareTest::silentBootloaderStopsAndKeepsTheImage_data()
{
    // The bootloader's replies before it falls silent; the packet it leaves
    // unanswered is the last one sent.
    QTest::addColumn<QByteArray>("replies");
    QTest::newRow("first block") << QByteArray();
    QTest::newRow("a middle block") << QByteArray("!!!");
    QTest::newRow("a repeated block") << QByteArray("!!@");
    QTest::newRow("the last block") << QByteArray("!!!!!!!");
}

void FirmwareTest::silentBootloaderStopsAndKeepsTheImage()
{
    QFETCH(QByteArray, replies);
    QTemporaryDir dir;
    const QByteArray image = makeImage(7 * 128 + 40, 5);  // 8 blocks
    const QString path = writeFile(dir, QStringLiteral("fw.bin"), image);
    EngineFixture f;
    meetBootloader(f);
    chooseImage(f, path);
    const QString shown = f.report().firmwareFile;
    f->Boot().Program();
    for (char r : replies) {
        f.advance(kBootWaitMs - 1);  // each reply comes just in time
        f.deliver(QByteArray(1, r));
    }
    QVERIFY(f.report().progressValue > 0);
    f.takeWrites();
    f.takeLog();

    f.advance(kBootWaitMs - 1);
    QVERIFY(f.takeLog().isEmpty());
    f.advance(1);
    QCOMPARE(f.takeLog(), QStringList{kBootSilent});
    QCOMPARE(f.report().progressValue, 0);
    QVERIFY(!f.isEnabled(Control::Program));   // not before the bootloader is back
    QCOMPARE(f.report().firmwareFile, shown);
    QVERIFY(f->Boot().imageOpen());
    QCOMPARE(f->Boot().firmwarePage(), true);
    // A late acknowledgement sends nothing; the stop is reported once.
    f.deliver("!");
    f.advance(10 * kBootWaitMs);
    QVERIFY(f.takeWrites().isEmpty());
    QVERIFY(f.takeLog().isEmpty());

    // The bootloader starts afresh: the kept image is ready for "Обновить"
    // and goes out whole from block 0.
    f.deliver(">");
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"<"});
    f.deliver("GC\x05");
    QVERIFY(f.isEnabled(Control::Program));
    QVERIFY(f.isEnabled(Control::Open_FW));
    f->Boot().Program();
    for (int b = 0; b < 8; ++b) {
        if (b > 0)
            f.deliver("!");
        const QList<QByteArray> writes = f.takeWrites();
        QCOMPARE(writes.size(), 1);
        verifyPacket(writes.first(), image, b);
        if (QTest::currentTestFailed())
            return;
    }
    f.deliver("!");
    QCOMPARE(f.takeWrites(), QList<QByteArray>{kEndMarker});
    QCOMPARE(f.takeLog(), (QStringList{kStarted, kDone}));
}

void FirmwareTest::slowBootloaderFinishesAndNothingWaitsAfterTheEnd()
{
    // Every packet gets its own wait, and the end marker, which the
    // bootloader does not acknowledge, gets none.
    QTemporaryDir dir;
    EngineFixture f;
    meetBootloader(f);
    chooseImage(f, writeFile(dir, QStringLiteral("fw.bin"), makeImage(3 * 128)));
    f->Boot().Program();
    for (const char* reply : {"!", "@", "!", "!"}) {
        f.advance(kBootWaitMs - 1);
        f.deliver(reply);
    }
    QCOMPARE(f.takeWrites().constLast(), kEndMarker);
    QVERIFY(!f->Boot().awaitingReply());
    f.advance(10 * kBootWaitMs);
    QCOMPARE(f.takeLog(), (QStringList{kStarted, kDone}));
    QCOMPARE(f.report().progressValue, 1000);
}

void FirmwareTest::repeatsOfOneBlockAreCapped_data()
{
    // The bootloader's replies to the blocks before the refused one, then its
    // "@" to that block; each block may go again 10 times, not 11.
    QTest::addColumn<int>("block");     // the block refused, on the wire
    QTest::addColumn<int>("repeats");   // how many "@" it gets
    QTest::addColumn<bool>("stopped");
    QTest::newRow("first block, 10 repeats") << 0 << 10 << false;
    QTest::newRow("first block, 11") << 0 << 11 << true;
    QTest::newRow("middle block, 11") << 3 << 11 << true;
    QTest::newRow("last block, 10") << 7 << 10 << false;
    QTest::newRow("last block, 11") << 7 << 11 << true;
}

void FirmwareTest::repeatsOfOneBlockAreCapped()
{
    QFETCH(int, block);
    QFETCH(int, repeats);
    QFETCH(bool, stopped);
    QTemporaryDir dir;
    const QByteArray image = makeImage(7 * 128 + 40, 9);  // 8 blocks
    const QString path = writeFile(dir, QStringLiteral("fw.bin"), image);
    EngineFixture f;
    meetBootloader(f);
    chooseImage(f, path);
    const QString shown = f.report().firmwareFile;
    f->Boot().Program();
    // Every block before goes again at ten "@" too: the count is each block's own.
    for (int b = 0; b < block; ++b) {
        for (int i = 0; i < firmware::MaxBlockRepeats; ++i)
            f.deliver("@");
        f.deliver("!");
    }
    QList<QByteArray> writes = f.takeWrites();
    QCOMPARE(writes.size(), block * (firmware::MaxBlockRepeats + 1) + 1);
    verifyPacket(writes.constLast(), image, block);
    f.takeLog();
    for (int i = 0; i < repeats; ++i)
        f.deliver("@");
    const QList<QByteArray> again = f.takeWrites();
    QCOMPARE(again.size(), firmware::MaxBlockRepeats);
    QCOMPARE(again, QList<QByteArray>(firmware::MaxBlockRepeats, writes.constLast()));
    QCoreApplication::processEvents();
    if (!stopped) {
        QVERIFY(f->Boot().transferring());
        QVERIFY(f.takeLog().isEmpty());
        f.deliver("!");
        QCOMPARE(f.takeWrites().size(), 1);
        return;
    }
    // The block is counted as the user counts the image's blocks, from 1.
    const QString line = QStringLiteral("Загрузчик не принимает блок %1: программирование остановлено").arg(block + 1);
    QCOMPARE(f.takeLog(), QStringList{line});
    QCOMPARE(f.report().messages, QStringList{line});
    QVERIFY(!f->Boot().transferring());
    QCOMPARE(f.report().progressValue, 0);
    // The bootloader is there: the image kept, "Обновить" and "Открыть" ready.
    QVERIFY(f.isEnabled(Control::Program));
    QVERIFY(f.isEnabled(Control::Open_FW));
    QCOMPARE(f.report().firmwareFile, shown);
    QCOMPARE(f->Boot().firmwarePage(), true);
    // Its later replies send nothing; "Обновить" starts again from block 0.
    f.deliver("@");
    f.deliver("!");
    QVERIFY(f.takeWrites().isEmpty());
    f->Boot().Program();
    writes = f.takeWrites();
    QCOMPARE(writes.size(), 1);
    verifyPacket(writes.first(), image, 0);
}

void FirmwareTest::strayOkLeavesTheLineACable_data()
{
    // Words on the bootloader's line that a probe's answer would hold: no
    // probe goes out on the firmware page, so they make it no modem or key.
    QTest::addColumn<QByteArray>("word");
    QTest::newRow("OK") << QByteArray("OK\r\n");
    QTest::newRow("OK after an echo") << QByteArray("AT\r\r\nOK\r\n");
    QTest::newRow("identification") << QByteArray("VELTORA\r\n");
}

void FirmwareTest::strayOkLeavesTheLineACable()
{
    QFETCH(QByteArray, word);
    QTemporaryDir dir;
    const QByteArray image = makeImage(3 * 128, 2);
    EngineFixture f;
    meetBootloader(f);
    chooseImage(f, writeFile(dir, QStringLiteral("fw.bin"), image));
    f->Boot().Program();
    f.deliver(word);
    QVERIFY(!f->Link_state().answering);
    QVERIFY(f->Watcher->directMode());
    f.deliver("!");
    verifyPacket(f.takeWrites().constLast(), image, 1);
    // The transfer fails; the program's goodbye has no modem to close.
    f.takeLog();
    f.advance(kBootWaitMs);
    QCOMPARE(f.takeLog(), QStringList{kBootSilent});
    f->Send_goodbye();
    QVERIFY(f.takeWrites().isEmpty());
}

QTEST_MAIN(FirmwareTest)
#include "test_firmware.moc"
