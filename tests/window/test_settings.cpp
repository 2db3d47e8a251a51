// The settings file on the window: what start-up reads from it into the
// controls, and what closing writes.

#include "support/file_size_limit.h"
#include "support/form_fixture.h"

#include "engine/serial/text_codec.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

namespace {

// Reads the whole file and decodes it with fromWire, so tests compare decoded text; a file that
// cannot be opened for reading (absent, or a folder in its place) gives "<missing>", which the
// first test expects before anything is written.
QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? fromWire(f.readAll()) : QStringLiteral("<missing>");
}

// Runs FormClose inside the window's Guard; closed starts false, so the result is true only when
// the lambda ran to the end and FormClose accepted the close.
bool closeWindow(FormFixture& f)
{
    bool closed = false;
    f->Guard([&] { closed = f->FormClose(); });
    return closed;
}

}  // namespace

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartUsesDefaultsAndCloseWritesFiveKeys();
    void storedValuesAreRead_data();
    void storedValuesAreRead();
    void typedPortNameIsSaved();
    void unusedServerPortEditIsNotSaved();
    void otherContentOfTheFileIsKept();
    void failedWriteKeepsTheWindowOnceThenLetsGo();
    void fullDiskOnCloseKeepsTheFile();
    void fifoInPlaceOfTheFileIsRefusedAtOnce();
};

// With no file at all, every control shows its default; closing then writes exactly these five
// keys under [Config], in this order, with CRLF line ends.
void SettingsTest::firstStartUsesDefaultsAndCloseWritesFiveKeys()
{
    FormFixture f;
    QCOMPARE(fileText(f.settingsPath()), QStringLiteral("<missing>"));
    QCOMPARE(f.widget<QComboBox>("Port_Box")->currentText(), QStringLiteral("COM1"));
    QCOMPARE(f.widget<QComboBox>("Rate")->currentText(), QStringLiteral("br115200"));
    QCOMPARE(f.widget<QComboBox>("Modem_prov")->currentText(), QStringLiteral("Теле2"));
    QCOMPARE(f.widget<QComboBox>("Dev_prov")->currentText(), QStringLiteral("Теле2"));
    QCOMPARE(f.widget<QLineEdit>("Serv_port")->text(), QStringLiteral("2020"));
    QVERIFY(closeWindow(f));
    QCOMPARE(fileText(f.settingsPath()),
             QStringLiteral("[Config]\r\nPort=COM1\r\nBaudrate=12\r\nMod_prov=2\r\nDev_prov=2\r\nServer_port=2020\r\n"));
}

void SettingsTest::storedValuesAreRead_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("modem");
    QTest::addColumn<QString>("modemApn");
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("serverPort");
    QTest::addColumn<QString>("written");  // what closing writes back
    // The written column is checked as a substring of the saved file, so each row names only the
    // part it is about.
    QTest::newRow("all set") << "[Config]\nPort=/dev/ttyUSB0\nBaudrate=9\nMod_prov=0\nDev_prov=1\nServer_port=5000\n"
                             << "/dev/ttyUSB0" << 9 << 0 << "internet.beeline.ru" << 1 << "5000"
                             << "Port=/dev/ttyUSB0\r\nBaudrate=9\r\nMod_prov=0\r\nDev_prov=1\r\nServer_port=5000";
    // 7 is past the end of the operator list, so the box has no current item (-1) and no APN; the
    // key found in the file keeps its place and its value becomes -1, and the keys absent from the
    // file are appended after it.
    QTest::newRow("operator 7 has no entry") << "[Config]\nMod_prov=7\n"
                                             << "COM1" << 12 << -1 << "" << 2 << "2020"
                                             << "[Config]\r\nMod_prov=-1\r\nPort=COM1\r\nBaudrate=12\r\nDev_prov=2\r\nServer_port=2020";
    // 268 is 256 + 12, so keeping only the low byte gives index 12, the same as the default.
    QTest::newRow("baud 268 keeps its low byte") << "[Config]\nBaudrate=268\n"
                                                 << "COM1" << 12 << 2 << "internet.tele2.ru" << 2 << "2020"
                                                 << "Baudrate=12";
    // A value that is not a number leaves that key at its default; Baudrate=x1 also stays 12.
    QTest::newRow("letters read as default") << "[Config]\nServer_port=abc\nBaudrate=x1\n"
                                             << "COM1" << 12 << 2 << "internet.tele2.ru" << 2 << "2020"
                                             << "Server_port=2020";
    // Hexadecimal values are accepted and written back in decimal: 0x100 becomes 256, 0x1 becomes
    // 1.
    QTest::newRow("hexadecimal") << "[Config]\nServer_port=0x100\nMod_prov=0x1\n"
                                 << "COM1" << 12 << 1 << "internet.mts.ru" << 2 << "256"
                                 << "Server_port=256\r\nMod_prov=1\r\n";
    // Only keys under [Config] count; Port=COM5 in [Other] is not read.
    QTest::newRow("other section ignored") << "[Other]\nPort=COM5\n[Config]\nPort=COM3\n"
                                           << "COM3" << 12 << 2 << "internet.tele2.ru" << 2 << "2020"
                                           << "[Config]\r\nPort=COM3";
    const QString defaults = QStringLiteral("Port=COM1\r\nBaudrate=12\r\nMod_prov=2\r\nDev_prov=2\r\nServer_port=2020");
    // With no readable [Config] section, every value falls back to its default.
    QTest::newRow("garbage") << "\x01\x7f junk ]]][[ = =\n=Port\n[Config\nPort COM5\n\xff\xfe"
                             << "COM1" << 12 << 2 << "internet.tele2.ru" << 2 << "2020" << defaults;
    QTest::newRow("keys without their section") << "Port=COM5\nBaudrate=3\nServer_port=7000\n"
                                                << "COM1" << 12 << 2 << "internet.tele2.ru" << 2 << "2020"
                                                << defaults;
    // Operator indexes outside their lists become -1, while a server port beyond the range falls
    // back to 2020.
    QTest::newRow("values out of range") << "[Config]\nMod_prov=-5\nDev_prov=300\nServer_port=99999999999\n"
                                         << "COM1" << 12 << -1 << "" << -1 << "2020"
                                         << "Mod_prov=-1\r\nDev_prov=-1\r\nServer_port=2020\r\n";
    // Larger than any settings file this program writes: not read at all.
    QTest::newRow("huge file") << "[Config]\nPort=COM4\nServer_port=3000\n; " + QString(2 * 1024 * 1024, u'x') + "\n"
                               << "COM1" << 12 << 2 << "internet.tele2.ru" << 2 << "2020" << defaults;
}

// For each row, both the widget and the engine field it feeds must show the stored value, and
// after closing the file must contain the expected text.
void SettingsTest::storedValuesAreRead()
{
    QFETCH(QString, stored);
    QFETCH(QString, port);
    QFETCH(int, rate);
    QFETCH(int, modem);
    QFETCH(QString, modemApn);
    QFETCH(int, device);
    QFETCH(QString, serverPort);
    QFETCH(QString, written);
    FormFixture f(FixtureOptions{.settingsText = stored});
    QCOMPARE(f.widget<QComboBox>("Port_Box")->currentText(), port);
    QCOMPARE(f.engine().Port_name, port);
    QCOMPARE(f.widget<QComboBox>("Rate")->currentIndex(), rate);
    QCOMPARE(int(f.engine().Baud_index), rate);
    QCOMPARE(f.widget<QComboBox>("Modem_prov")->currentIndex(), modem);
    QCOMPARE(f.engine().Modem_apn, modemApn);
    QCOMPARE(f.widget<QComboBox>("Dev_prov")->currentIndex(), device);
    QCOMPARE(f.widget<QLineEdit>("Serv_port")->text(), serverPort);
    QCOMPARE(QString::number(f.engine().Modem().serverPort()), serverPort);
    QVERIFY(closeWindow(f));
    QVERIFY2(fileText(f.settingsPath()).contains(written), qPrintable(fileText(f.settingsPath())));
}

void SettingsTest::typedPortNameIsSaved()
{
    FormFixture f;
    // setText alone would not count; textEdited is what the window treats as the user's typing,
    // and it passes the name to the engine at once.
    f.widget<QComboBox>("Port_Box")->lineEdit()->setText(QStringLiteral("COM7"));
    emit f.widget<QComboBox>("Port_Box")->lineEdit()->textEdited(QStringLiteral("COM7"));
    QCOMPARE(f.engine().Port_name, QStringLiteral("COM7"));
    QVERIFY(closeWindow(f));
    QVERIFY(fileText(f.settingsPath()).contains(QStringLiteral("Port=COM7\r\n")));
}

void SettingsTest::unusedServerPortEditIsNotSaved()
{
    FormFixture f(FixtureOptions{.settingsText = QStringLiteral("[Config]\nServer_port=3000\n")});
    // setText emits no textEdited, so the engine keeps 3000, and closing writes that value rather
    // than the box's text.
    f.widget<QLineEdit>("Serv_port")->setText(QStringLiteral("4000"));
    QVERIFY(closeWindow(f));
    QVERIFY(fileText(f.settingsPath()).contains(QStringLiteral("Server_port=3000\r\n")));
}

void SettingsTest::otherContentOfTheFileIsKept()
{
    // A comment line, an unknown key and a second section, so that closing must keep them where
    // they are.
    const QString stored = QStringLiteral(
        "; настройки\r\n[Config]\r\nServer_port=3000\r\nNote=оставить\r\nPort=COM2\r\n[Other]\r\nKey=1\r\n");
    FormFixture f(FixtureOptions{.settingsText = stored});
    QVERIFY(closeWindow(f));
    // Keys already present keep their order and values; the missing ones are appended at the end
    // of [Config], before [Other].
    QCOMPARE(fileText(f.settingsPath()),
             QStringLiteral("; настройки\r\n[Config]\r\nServer_port=3000\r\nNote=оставить\r\nPort=COM2\r\n"
                            "Baudrate=12\r\nMod_prov=2\r\nDev_prov=2\r\n[Other]\r\nKey=1\r\n"));
}

void SettingsTest::failedWriteKeepsTheWindowOnceThenLetsGo()
{
    FormFixture f;
    f.openPort();
    QVERIFY(f.engine().Link_state().portOpen);
    // A folder in the file's place: nothing can be written there.
    QVERIFY(QDir().mkpath(f.settingsPath()));
    // The first refused save keeps the window open, shows one error and leaves the port open.
    QVERIFY(!closeWindow(f));
    QCOMPARE(f.dialogs().errors,
             QStringList{QStringLiteral("Не удается сохранить файл %1: это папка, а не файл").arg(f.settingsPath())});
    QVERIFY(f.line().isOpen());  // the window stays, with its port
    // Having seen the error, the user can still leave.
    QVERIFY(closeWindow(f));
    QVERIFY(!f.line().isOpen());
    QCOMPARE(f.dialogs().errors.size(), 1);
}

void SettingsTest::fullDiskOnCloseKeepsTheFile()
{
    const QString stored = QStringLiteral("[Config]\r\nPort=COM2\r\nBaudrate=12\r\nMod_prov=2\r\nDev_prov=2\r\nServer_port=3000\r\n");
    FormFixture f(FixtureOptions{.settingsText = stored});
    f.widget<QLineEdit>("Serv_port")->setText(QStringLiteral("4000"));
    bool closed = true;
    {
        // The limit holds only inside this block, so the write is cut off at 16 bytes and the
        // checks below run without it.
        const FileSizeLimit disk(16);
        closed = closeWindow(f);
    }
    QVERIFY(!closed);  // the window stays, having said why
    QCOMPARE(f.dialogs().errors,
             QStringList{QStringLiteral("Не удается сохранить файл %1: превышен допустимый размер файла").arg(f.settingsPath())});
    // Failing because of the size limit leaves the old file exactly as it was, not shortened.
    QCOMPARE(fileText(f.settingsPath()), stored);
}

void SettingsTest::fifoInPlaceOfTheFileIsRefusedAtOnce()
{
    // Opened for reading, the FIFO would hold the window's start for ever.
    FixtureOptions fifo;
    // Puts a FIFO where the settings file should be.
    fifo.settingsFifo = true;
    FormFixture f(fifo);
    // Start-up logs the refusal and goes on with the defaults, as the COM1 check below shows.
    QVERIFY2(f.logLines().contains(QStringLiteral("Файл %1: это канал (FIFO), а не файл; настройки по умолчанию")
                                       .arg(f.settingsPath())),
             qPrintable(f.logLines().join(u'\n')));
    QCOMPARE(f.widget<QComboBox>("Port_Box")->currentText(), QStringLiteral("COM1"));
    // Nor is anything written into it on close.
    QVERIFY(!closeWindow(f));
    QCOMPARE(f.dialogs().errors,
             QStringList{QStringLiteral("Не удается сохранить файл %1: это канал (FIFO), а не файл").arg(f.settingsPath())});
}

QTEST_MAIN(SettingsTest)
#include "test_settings.moc"
