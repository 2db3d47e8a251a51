// The INI reader and writer under the settings file.

#include "engine/serial/text_codec.h"
#include "engine/files/ini_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Reads the file whole and decodes it with fromWire, giving "<missing>" when it can't be opened,
// so a file never written fails the comparison with a text that says so.
QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? fromWire(f.readAll()) : QStringLiteral("<missing>");
}
}  // namespace

class IniFileTest : public QObject {
    Q_OBJECT
private slots:
    void iniIntegers_data();
    void iniIntegers();
    void iniSectionsAndKeys();
};

// Each row gives the text, whether parseIniInteger must accept it and the value it must then
// yield, unused when rejected. "0x1F" is 1×16+15 = 31; "4294967296" is 2^32, past the int32 range,
// while "2147483647" is its largest value.
void IniFileTest::iniIntegers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("decimal") << "2020" << true << 2020;
    QTest::newRow("negative") << "-1" << true << -1;
    QTest::newRow("blanks") << " 12 " << true << 12;
    QTest::newRow("hex") << "0x1F" << true << 31;
    QTest::newRow("hex uppercase X") << "0X10" << true << 16;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("trailing letters") << "12a" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("too large") << "4294967296" << false << 0;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
}

void IniFileTest::iniIntegers()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    std::int32_t parsed = 0;
    // The value is compared only on accepted rows, so what parsed holds after a rejection is left
    // unchecked.
    QCOMPARE(parseIniInteger(text, parsed), ok);
    if (ok)
        QCOMPARE(parsed, value);
}

void IniFileTest::iniSectionsAndKeys()
{
    QTemporaryDir dir;
    // The sub folder does not exist yet in the new temporary directory, so the later file
    // comparison also requires save to create it.
    const QString path = dir.filePath(QStringLiteral("sub/a.ini"));
    IniFile ini(path);  // missing: every key reads as its fallback
    QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("def")), QStringLiteral("def"));
    ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v=1"));
    ini.writeInteger(QStringLiteral("T"), QStringLiteral("n"), -5);
    ini.writeString(QStringLiteral("S"), QStringLiteral("k2"), QStringLiteral("Теле2"));
    // Overwriting k keeps its first place: the expected text has k=w before k2, sections in the
    // order first written, and each line ended by CR LF.
    ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("w"));
    ini.save();
    QCOMPARE(fileText(path), QStringLiteral("[S]\r\nk=w\r\nk2=Теле2\r\n[T]\r\nn=-5\r\n"));
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(raw.readAll().contains("\xD2\xE5\xEB\xE5"));  // "Теле" in Windows-1251
    const IniFile back(path);
    QCOMPARE(back.readString(QStringLiteral("S"), QStringLiteral("k2"), {}), QStringLiteral("Теле2"));
    QCOMPARE(back.readInteger(QStringLiteral("T"), QStringLiteral("n"), 0), -5);
    QCOMPARE(back.readInteger(QStringLiteral("S"), QStringLiteral("k"), 7), 7);  // not a number
}

QTEST_MAIN(IniFileTest)
#include "test_ini_file.moc"
