// The fleet file: one key a line, as a spreadsheet saves it, and the number
// lists and configuration files its lines name, read beside it.

#include "engine/files/fleet_file.h"
#include "engine/serial/text_codec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Put ahead of a row's bytes so the parser has to skip a leading UTF-8 byte-order mark before it
// finds the header's first cell.
const QByteArray kBom("\xEF\xBB\xBF");
// Handed to every parse. A key whose password cell is empty takes this value and keeps
// passwordGiven false, which keyTexts shows as "1111*".
constexpr quint16 kDefaultPassword = 1111;

// Keeps a literal's bytes unchanged, so the parser gets them exactly as a saved file would hold
// them.
QByteArray utf8(const char* text) { return QByteArray(text); }

// True only when the file opened for writing, which empties an existing file, and every byte was
// written. A short write counts as a failure, so the QVERIFY around it stops the setup.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// "line:site|number|password|numbers|block bytes", a default password marked "*".
QStringList keyTexts(const QList<fleet::Key>& keys)
{
    // Lists and configuration blocks show only as their sizes, so a row checks that l1.csv gave
    // two numbers or k.fcd its 60 bytes, not their contents. " bad" is appended only to keys the
    // parser marked bad. A key whose password was refused shows just "*", because its password
    // stays empty.
    QStringList out;
    for (const fleet::Key& k : keys)
        out << QStringLiteral("%1:%2|%3|%4%5|%6|%7%8")
                   .arg(QString::number(k.line), k.site, k.number, k.password,
                        k.passwordGiven ? QString() : QStringLiteral("*"), QString::number(k.numbers.size()),
                        QString::number(k.block.size()), k.bad ? QStringLiteral(" bad") : QString());
    return out;
}

}  // namespace

// Each slot feeds bytes or a path to fleet::parse or fleet::readFile and compares keys, messages,
// warnings and counts. initTestCase builds the shared folder first, because the rows name files in
// it and every parse resolves relative names against dir_.
class FleetFileTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void lines_data();
    void lines();
    void deviceNumbers_data();
    void deviceNumbers();
    void refusedFiles_data();
    void refusedFiles();
    void pathsFromTheFleetFilesFolder();
    void listProblemsNameTheirOwnFileAndLines();
    void summaryCounts_data();
    void summaryCounts();
    void fromDisk();

private:
    QTemporaryDir dir_;  // the fleet's folder, with the files its lines name
};

// Builds every file the rows name: two good number lists (one in a subfolder), a list with bad
// lines, an empty list, and configurations of 60 and 59 bytes on either side of the exact size. It
// also makes a folder and a FIFO with .csv names, so only their type, not their name, can get them
// refused.
void FleetFileTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    QDir d(dir_.path());
    QVERIFY(d.mkdir(QStringLiteral("sub")));
    QVERIFY(d.mkdir(QStringLiteral("folder.csv")));
    QVERIFY(writeBytes(d.filePath("l1.csv"), utf8("89161234567;1\r\n89161234568;2\r\n")));
    QVERIFY(writeBytes(d.filePath("sub/l2.csv"), utf8("89161234569;3\r\n")));
    QVERIFY(writeBytes(d.filePath("bad.csv"), utf8("Телефон;Кв\r\n89161234567;1\r\n8916;2\r\n\r\n89161234568;x\r\n")));
    QVERIFY(writeBytes(d.filePath("empty.csv"), QByteArray()));
    QVERIFY(writeBytes(d.filePath("k.fcd"), QByteArray(60, '\x01')));
    QVERIFY(writeBytes(d.filePath("short.fcd"), QByteArray(59, '\x01')));
    // mkfifo is POSIX. A FIFO has no size and reading it waits for a writer, so the "pipe"
    // messages the rows expect come from the file's type.
    QVERIFY(::mkfifo(QFile::encodeName(d.filePath("pipe.csv")).constData(), 0600) == 0);
}

// Each row gives the fleet file's bytes, the keys expected in keyTexts form, the expected
// messages() in order, and how many title rows above the header are reported as skipped.
void FleetFileTest::lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<int>("skipped");

    // The five columns in their usual order: site, key number, password, number list,
    // configuration. With this header line, data lines are numbered from 2.
    const QByteArray header("Объект;Номер ключа;Пароль;Список номеров;Конфигурация\r\n");
    // "+7 903 123-45-68" comes out as 89031234568: the leading +7 becomes 8 and the blanks and
    // dashes go. The list counts 2 and 1 come from l1.csv and sub/l2.csv, and the 60 is k.fcd's
    // size.
    QTest::newRow("header, semicolons, a list and a configuration")
        << header + "ул. Ленина 5/2, под. 1;89031234567;9973;l1.csv;\r\n"
                    "ул. Ленина 5/2, под. 2;+7 903 123-45-68;4521;sub/l2.csv;k.fcd\r\n"
        << QStringList{"2:ул. Ленина 5/2, под. 1|89031234567|9973|2|0", "3:ул. Ленина 5/2, под. 2|89031234568|4521|1|60"}
        << QStringList{} << 0;
    // Without a header the cells are taken by position and lines count from 1. "79031234568" also
    // gets an 8 in place of its leading 7. The password "0042" is kept as the number 42, so a
    // password's leading zeros do not survive.
    QTest::newRow("no header, commas, columns in order")
        << utf8("Дом 1,89031234567,9973,l1.csv\nДом 2,79031234568,0042\n")
        << QStringList{"1:Дом 1|89031234567|9973|2|0", "2:Дом 2|89031234568|42|0|0"} << QStringList{} << 0;
    // Tabs are found as the separator. A quoted cell keeps its tab, a doubled quote inside quotes
    // gives one quote, and an empty password cell falls back to the default.
    QTest::newRow("tabs, a byte-order mark, quoted cells")
        << kBom + "Объект\tНомер ключа\tПароль\r\n\"Дом 1\tкорп. 2\"\t89031234567\t9973\r\n\"Дом \"\"Заря\"\"\"\t89031234568\t\r\n"
        << QStringList{"2:Дом 1\tкорп. 2|89031234567|9973|0|0", "3:Дом \"Заря\"|89031234568|1111*|0|0"} << QStringList{} << 0;
    // The same kind of file in Windows-1251 must give the same Cyrillic site, and "8 (903)
    // 123-45-67" loses its brackets, blanks and dashes.
    QTest::newRow("Windows-1251")
        << toWire(QStringLiteral("Объект;Номер ключа;Пароль\r\nул. Ленина 5;8 (903) 123-45-67;9973\r\n"))
        << QStringList{"2:ул. Ленина 5|89031234567|9973|0|0"} << QStringList{} << 0;
    QTest::newRow("title rows above the header, columns in another order")
        << utf8("Объекты компании на 1 июня;;\n;;\nПароль;Номер ключа;Объект;Прочее\n9973;89031234567;Дом 1;x\n")
        << QStringList{"4:Дом 1|89031234567|9973|0|0"} << QStringList{} << 1;
    // A line above the header that holds a key-like number is reported as a problem rather than
    // passed over, and it is not counted among the skipped rows.
    QTest::newRow("a number above the header is refused, not skipped")
        << utf8("Старший: 89031112233\nОбъект;Номер ключа\nДом 1;89031234567\n")
        << QStringList{"3:Дом 1|89031234567|1111*|0|0"}
        << QStringList{"Строка 1: строка над заголовком содержит номер: \"Старший: 89031112233\""} << 0;
    QTest::newRow("blank lines skipped, the lines keep their numbers")
        << header + "\r\n;;;;\r\nДом 1;89031234567;;;\r\n\r\nДом 2;8903123456;;;\r\n"
        << QStringList{"4:Дом 1|89031234567|1111*|0|0", "6:Дом 2||1111*|0|0 bad"}
        << QStringList{"Строка 6: в номере ключа \"8903123456\" 10 цифр, а нужно 11"} << 0;
    // Cells as a spreadsheet stores raw numbers: the ".0" after the key number and the ",0" after
    // the password are dropped.
    QTest::newRow("a spreadsheet's raw values")
        << utf8("Дом 1;89031234567.0;9973,0\n") << QStringList{"1:Дом 1|89031234567|9973|0|0"} << QStringList{} << 0;
    // Each bad number still yields a key, with an empty number. A plus is accepted only as "+7",
    // so "+8 ..." is refused for its characters, while "+7 903" is refused for having 4 digits.
    QTest::newRow("bad numbers")
        << utf8("Дом 1;;\nДом 2;8903-ABC-45-67\nДом 3;+7 903\nДом 4;+8 903 123 45 67\n")
        << QStringList{"1:Дом 1||1111*|0|0 bad", "2:Дом 2||1111*|0|0 bad", "3:Дом 3||1111*|0|0 bad",
                       "4:Дом 4||1111*|0|0 bad"}
        << QStringList{"Строка 1: нет номера ключа", "Строка 2: номер ключа \"8903-ABC-45-67\" содержит недопустимые знаки",
                       "Строка 3: в номере ключа \"+7 903\" 4 цифры, а нужно 11",
                       "Строка 4: номер ключа \"+8 903 123 45 67\" содержит недопустимые знаки"}
        << 0;
    QTest::newRow("a number repeated in another form")
        << utf8("Дом 1;89031234567\nДом 2;89031112233\nДом 3;+7 (903) 123-45-67\nДом 4;79031234567\n")
        << QStringList{"1:Дом 1|89031234567|1111*|0|0", "2:Дом 2|89031112233|1111*|0|0",
                       "3:Дом 3|89031234567|1111*|0|0 bad", "4:Дом 4|89031234567|1111*|0|0 bad"}
        << QStringList{"Строка 3: номер ключа 89031234567 уже указан в строке 1",
                       "Строка 4: номер ключа 89031234567 уже указан в строке 1"}
        << 0;
    QTest::newRow("sites: missing, repeated with blanks around")
        << utf8("Дом 1;89031234567\n  ;89031234568\n Дом 1 ;89031234569\nДом %2;89031234560\n")
        << QStringList{"1:Дом 1|89031234567|1111*|0|0", "2:|89031234568|1111*|0|0 bad",
                       "3:Дом 1|89031234569|1111*|0|0 bad", "4:Дом %2|89031234560|1111*|0|0"}
        << QStringList{"Строка 2: не указан объект", "Строка 3: объект \"Дом 1\" уже указан в строке 1"} << 0;
    // Each site's backups go to a folder of its own: two sites whose folders
    // are one on Windows (a "/" and a "_" both give "_"; case; trailing dots
    // and spaces) and a name too long for a folder are refused; a device
    // name of Windows is no problem (its folder is led by "_").
    const QString longSite = QString(130, QChar(u'д'));
    // 130 copies of a two-byte UTF-8 letter plus one more such letter make 262 bytes, over the 255
    // allowed, while 127 copies make 254 and pass; the message quotes the first 40 letters and an
    // ellipsis. "ДОМ 1. " clashes with "дом 1" because case and a trailing dot or blank do not
    // count. Its trailing blank is still trimmed from the site, while its dot is kept.
    QTest::newRow("sites sharing a backup folder or too long for one")
        << utf8("Ленина 5/2, под. 1;89031234561\nЛенина 5_2, под. 1;89031234562\nдом 1;89031234563\nДОМ 1. ;89031234564\n"
                "CON;89031234565\ncon.txt;89031234566\n") +
               (longSite + u'я').toUtf8() + ";89031234567\n" + longSite.left(127).toUtf8() + ";89031234568\n"
        << QStringList{"1:Ленина 5/2, под. 1|89031234561|1111*|0|0", "2:Ленина 5_2, под. 1|89031234562|1111*|0|0 bad",
                       "3:дом 1|89031234563|1111*|0|0", "4:ДОМ 1.|89031234564|1111*|0|0 bad",
                       "5:CON|89031234565|1111*|0|0", "6:con.txt|89031234566|1111*|0|0",
                       QStringLiteral("7:%1я|89031234567|1111*|0|0 bad").arg(longSite),
                       QStringLiteral("8:%1|89031234568|1111*|0|0").arg(longSite.left(127))}
        << QStringList{"Строка 2: у объекта \"Ленина 5_2, под. 1\" та же папка копий, что у объекта в строке 1 "
                       "(\"Ленина 5/2, под. 1\"): переименуйте один из них",
                       "Строка 4: у объекта \"ДОМ 1.\" та же папка копий, что у объекта в строке 3 (\"дом 1\"): "
                       "переименуйте один из них",
                       QStringLiteral("Строка 7: название объекта \"%1…\" слишком длинное для имени папки копий: 262 байта, "
                                      "а можно не больше 255; сократите его")
                           .arg(longSite.left(40))}
        << 0;
    // A four-digit password is kept as its number: "0123" gives 123 and "0000" gives 0. Fewer than
    // four digits adds a hint about a lost leading zero, five digits do not, and a refused
    // password is left empty rather than replaced by the default.
    QTest::newRow("passwords")
        << utf8("Дом 1;89031234561;0123\nДом 2;89031234562;973\nДом 3;89031234563;7\nДом 4;89031234564;12a4\n"
                "Дом 5;89031234565;99731\nДом 6;89031234566;0000\n")
        << QStringList{"1:Дом 1|89031234561|123|0|0", "2:Дом 2|89031234562|*|0|0 bad",
                       "3:Дом 3|89031234563|*|0|0 bad", "4:Дом 4|89031234564|*|0|0 bad",
                       "5:Дом 5|89031234565|*|0|0 bad", "6:Дом 6|89031234566|0|0|0"}
        << QStringList{"Строка 2: в пароле \"973\" 3 цифры, а нужно 4 — возможно, потерян ведущий ноль",
                       "Строка 3: в пароле \"7\" 1 цифра, а нужно 4 — возможно, потерян ведущий ноль",
                       "Строка 4: пароль \"12a4\": нужно 4 цифры", "Строка 5: в пароле \"99731\" 5 цифр, а нужно 4"}
        << 0;
    // Each file problem marks the key bad and leaves its numbers and block empty. A missing list,
    // a folder, a FIFO, a missing configuration, a 59-byte configuration and an empty list each
    // give their own message.
    QTest::newRow("files that are missing, no files or of the wrong size")
        << utf8("Дом 1;89031234561;;none.csv;\nДом 2;89031234562;;folder.csv;\nДом 3;89031234563;;pipe.csv;\n"
                "Дом 4;89031234564;;;none.fcd\nДом 5;89031234565;;;short.fcd\nДом 6;89031234566;;empty.csv;\n")
        << QStringList{"1:Дом 1|89031234561|1111*|0|0 bad", "2:Дом 2|89031234562|1111*|0|0 bad",
                       "3:Дом 3|89031234563|1111*|0|0 bad", "4:Дом 4|89031234564|1111*|0|0 bad",
                       "5:Дом 5|89031234565|1111*|0|0 bad", "6:Дом 6|89031234566|1111*|0|0 bad"}
        << QStringList{"Строка 1: файл списка номеров none.csv: не найден",
                       "Строка 2: файл списка номеров folder.csv: это папка, а не файл",
                       "Строка 3: файл списка номеров pipe.csv: это канал (FIFO), а не файл",
                       "Строка 4: файл конфигурации none.fcd: не найден",
                       "Строка 5: файл конфигурации short.fcd: в нём 59 байт, а файл конфигурации занимает ровно 60 байт",
                       "Строка 6: файл списка номеров empty.csv: пуст"}
        << 0;
    QTest::newRow("several problems of one line in one message")
        << utf8("Дом 1;89031234567\n;89031234567;12;none.csv\n")
        << QStringList{"1:Дом 1|89031234567|1111*|0|0", "2:|89031234567|*|0|0 bad"}
        << QStringList{"Строка 2: не указан объект; номер ключа 89031234567 уже указан в строке 1; в пароле \"12\" "
                       "2 цифры, а нужно 4 — возможно, потерян ведущий ноль; файл списка номеров none.csv: не найден"}
        << 0;
    // An unclosed quote runs to the end of the file and takes the remaining text into one cell.
    // The message names the line where the quote opened, and no key comes from that line.
    QTest::newRow("a quote left open")
        << utf8("Дом 1;89031234567\n\"Дом 2;89031234568\n") << QStringList{"1:Дом 1|89031234567|1111*|0|0"}
        << QStringList{"Строка 2: кавычка не закрыта до конца файла"} << 0;
}

// None of these rows refuses the whole file, so fileError stays empty and ok() depends only on
// whether any problem message was made.
void FleetFileTest::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, problems);
    QFETCH(int, skipped);
    // The fleet file's name appears in messages, and relative list and configuration names are
    // looked up in dir_.
    const fleet::ReadResult read = fleet::parse(bytes, QStringLiteral("fleet.csv"), dir_.path(), kDefaultPassword);
    QCOMPARE(read.fileError, QString());
    QCOMPARE(keyTexts(read.keys), keys);
    QCOMPARE(read.messages(), problems);
    QCOMPARE(read.skippedAboveHeader, skipped);
    QCOMPARE(read.ok(), problems.isEmpty());
    QVERIFY(read.linesRead);
}

// The optional device-number column is found only through a header, matched regardless of case and
// of extra words such as "(блок)". In the key lists, -1 stands for no device number given.
void FleetFileTest::deviceNumbers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("keys");      // "line:number:device", -1 for none given
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("its column first, before the key's number")
        << utf8("Номер устройства;Объект;Номер ключа\n7;Дом 1;89031234567\n8;Дом 2;89031234568\n")
        << QStringList{"2:89031234567:7", "3:89031234568:8"} << QStringList{} << QStringList{};
    QTest::newRow("its column last, a cell left empty, a spreadsheet's raw value")
        << utf8("Объект;Номер ключа;Пароль;номер устройства (блок)\nДом 1;89031234567;;\nДом 2;89031234568;;12.0\n")
        << QStringList{"2:89031234567:-1", "3:89031234568:12"} << QStringList{} << QStringList{};
    QTest::newRow("a header without it")
        << utf8("Объект;Номер ключа;Пароль;Список номеров;Конфигурация;Прочее\nДом 1;89031234567;;;;7\n")
        << QStringList{"2:89031234567:-1"} << QStringList{} << QStringList{};
    // Without a header only the first five cells are read, so a value in the sixth is not taken as
    // a device number.
    QTest::newRow("no header: a sixth cell is no device number")
        << utf8("Дом 1;89031234567;9973;;;7\n") << QStringList{"1:89031234567:-1"} << QStringList{} << QStringList{};
    // Accepted values run from 0 to 65535 inclusive. Anything else, including the text "-1", is a
    // problem and leaves the key's device number at -1.
    QTest::newRow("not a number from 0 to 65535")
        << utf8("Объект;Номер ключа;Номер устройства\nДом 1;89031234561;x7\nДом 2;89031234562;65536\n"
                "Дом 3;89031234563;-1\nДом 4;89031234564;0\nДом 5;89031234565;65535\n")
        << QStringList{"2:89031234561:-1", "3:89031234562:-1", "4:89031234563:-1", "5:89031234564:0",
                       "6:89031234565:65535"}
        << QStringList{"Строка 2: номер устройства \"x7\": нужно число от 0 до 65535",
                       "Строка 3: номер устройства \"65536\": нужно число от 0 до 65535",
                       "Строка 4: номер устройства \"-1\": нужно число от 0 до 65535"}
        << QStringList{};
    // A repeated device number is only a warning, naming the first line that used it, so ok()
    // stays true and every key keeps its number.
    QTest::newRow("repeated: a warning, the lines stay good")
        << utf8("Объект;Номер ключа;Номер устройства\nДом 1;89031234561;1\nДом 2;89031234562;2\nДом 3;89031234563;1\n"
                "Дом 4;89031234564;1\n")
        << QStringList{"2:89031234561:1", "3:89031234562:2", "4:89031234563:1", "5:89031234564:1"} << QStringList{}
        << QStringList{"Строка 4: номер устройства 1 уже указан в строке 2 — ключи с одним номером не различить",
                       "Строка 5: номер устройства 1 уже указан в строке 2 — ключи с одним номером не различить"};
}

void FleetFileTest::deviceNumbers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, problems);
    QFETCH(QStringList, warnings);
    const fleet::ReadResult read = fleet::parse(bytes, QStringLiteral("fleet.csv"), dir_.path(), kDefaultPassword);
    QCOMPARE(read.fileError, QString());
    QStringList got;
    for (const fleet::Key& k : read.keys)
        got << QStringLiteral("%1:%2:%3").arg(k.line).arg(k.number).arg(k.deviceNumber);
    QCOMPARE(got, keys);
    QCOMPARE(read.messages(), problems);
    // Warnings come from warningMessages() and never appear in messages(), so they do not change
    // ok().
    QCOMPARE(read.warningMessages(), warnings);
    QCOMPARE(read.ok(), problems.isEmpty());
}

// Rows refused as a whole: fileError holds the only message and no key is made. linesRead says
// whether the text got as far as being split into lines.
void FleetFileTest::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("linesRead");
    QTest::newRow("empty") << QByteArray() << "Файл fleet.csv: пуст" << false;
    // The explicit length keeps the NUL byte, where the C-string constructor would stop.
    QTest::newRow("binary") << QByteArray("Дом 1;8903\0\n", 14) << "Файл fleet.csv: двоичные данные, а не текст" << false;
    // FF FE is the byte-order mark of little-endian UTF-16.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE" "8\0", 4)
                            << "Файл fleet.csv: в кодировке UTF-16; сохраните его как CSV в UTF-8" << false;
    // One byte over the 1 MiB limit.
    QTest::newRow("above 1 MiB") << QByteArray(1024 * 1024 + 1, '8') << "Файл fleet.csv: слишком большой: больше 1 МиБ"
                                 << false;
    // A header with no data line after it is read line by line before being refused, so linesRead
    // is true.
    QTest::newRow("a header alone") << utf8("Объект;Номер ключа;Пароль\r\n\r\n")
                                    << "Файл fleet.csv: нет ни одного объекта" << true;
    QTest::newRow("a header without the key's number")
        << utf8("Список объектов\nОбъект;Пароль;Телефон\nДом 1;9973;89031234567\n")
        << "Файл fleet.csv: в заголовке (строка 2) нет столбца \"Номер ключа\"" << true;
}

void FleetFileTest::refusedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(bool, linesRead);
    const fleet::ReadResult read = fleet::parse(bytes, QStringLiteral("fleet.csv"), dir_.path(), kDefaultPassword);
    QCOMPARE(read.fileError, error);
    QVERIFY(read.keys.isEmpty());
    QCOMPARE(read.messages(), QStringList{error});
    QCOMPARE(read.linesRead, linesRead);
    QVERIFY(!read.ok());
}

void FleetFileTest::pathsFromTheFleetFilesFolder()
{
    // The fleet file in a folder of its own, read from elsewhere: its
    // relative names are found beside it, absolute ones where they say.
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString fleetFolder = dir_.filePath(QStringLiteral("sub"));
    const QString absoluteList = dir_.filePath(QStringLiteral("l1.csv"));
    // The fleet file sits in sub, so "l2.csv" and "./l2.csv" mean sub/l2.csv, and "../k.fcd" means
    // the k.fcd one folder up. The second line names both of its files by absolute path.
    const QString fleetPath = fleetFolder + QStringLiteral("/fleet.csv");
    QVERIFY(writeBytes(fleetPath, QStringLiteral("Дом 1;89031234561;;l2.csv;../k.fcd\n"
                                                 "Дом 2;89031234562;;%1;%2\n"
                                                 "Дом 3;89031234563;;./l2.csv;\n")
                                      .arg(absoluteList, dir_.filePath(QStringLiteral("k.fcd")))
                                      .toUtf8()));
    const QString cwd = QDir::currentPath();
    // Moving the working directory away shows that relative names are resolved against the fleet
    // file's folder, not the process's. The directory is restored at once, before any check can
    // return early and leave it changed.
    QVERIFY(QDir::setCurrent(other.path()));
    const fleet::ReadResult read = fleet::readFile(fleetPath, kDefaultPassword);
    QVERIFY(QDir::setCurrent(cwd));
    QCOMPARE(read.messages(), QStringList{});
    QCOMPARE(read.keys.size(), 3);
    QCOMPARE(read.keys[0].listName, QStringLiteral("l2.csv"));
    // listName keeps the cell's text, while listPath holds the resolved path.
    QCOMPARE(read.keys[0].listPath, fleetFolder + QStringLiteral("/l2.csv"));
    QCOMPARE(read.keys[0].configName, QStringLiteral("../k.fcd"));
    // The path is cleaned, so the "sub/.." implied by the written name does not appear in it.
    QCOMPARE(read.keys[0].configPath, dir_.filePath(QStringLiteral("k.fcd")));
    // The single line of l2.csv gives one entry: its number and its second-column value, 3.
    QCOMPARE(read.keys[0].numbers, (QList<KeyNumber>{{QStringLiteral("89161234569"), 3}}));
    QCOMPARE(read.keys[0].block, QByteArray(60, '\x01'));
    QCOMPARE(read.keys[1].listPath, absoluteList);
    QCOMPARE(read.keys[1].configPath, dir_.filePath(QStringLiteral("k.fcd")));
    QCOMPARE(read.keys[1].numbers.size(), 2);
    // "./l2.csv" resolves to the same path as "l2.csv".
    QCOMPARE(read.keys[2].listPath, fleetFolder + QStringLiteral("/l2.csv"));
    // A line without files names none.
    const fleet::ReadResult bare = fleet::parse(utf8("Дом 1;89031234561\n"), "f.csv", dir_.path(), kDefaultPassword);
    // keys.value(0) gives a default Key if the parse made none, so the checks fail rather than
    // crash.
    QCOMPARE(bare.keys.value(0).listPath, QString());
    QCOMPARE(bare.keys.value(0).configPath, QString());
}

void FleetFileTest::listProblemsNameTheirOwnFileAndLines()
{
    // The list's bad lines 3 and 5 under the fleet line that names it; its
    // good lines are still read, and the key is marked bad.
    const fleet::ReadResult read = fleet::parse(
        utf8("Объект;Номер ключа;Пароль;Список номеров\nДом 1;89031234567;;l1.csv\nДом 2;89031234568;9973;bad.csv\n"
             "Дом 3;89031234569;;l1.csv\n"),
        QStringLiteral("fleet.csv"), dir_.path(), kDefaultPassword);
    // Problems in a list name that list and its own line numbers, 3 and 5. The header and the
    // blank line of bad.csv give none.
    QCOMPARE(read.messages(), (QStringList{"Файл bad.csv, строка 3: в номере \"8916\" 4 цифры, а нужно 11",
                                           "Файл bad.csv, строка 5: номер квартиры \"x\" должен быть числом от 0 до 65535"}));
    QCOMPARE(read.problems.value(0).line, 3);
    QCOMPARE(read.problems.value(1).line, 3);
    // Дом 2 keeps the one good number in bad.csv and is marked bad. Two keys sharing l1.csv is not
    // a problem.
    QCOMPARE(keyTexts(read.keys), (QStringList{"2:Дом 1|89031234567|1111*|2|0", "3:Дом 2|89031234568|9973|1|0 bad",
                                               "4:Дом 3|89031234569|1111*|2|0"}));
    QCOMPARE(read.summary(), QStringLiteral("Файл объектов fleet.csv: 2 объекта, 1 строка с ошибкой"));
}

// The rows cover Russian plural forms. Counts of 1 and 21 take the singular, 2 and 5 take
// different plurals, and 11 takes the same form as 5. The bad-line count uses "строка с ошибкой"
// in the singular and "ошибками" otherwise.
void FleetFileTest::summaryCounts_data()
{
    QTest::addColumn<int>("good");
    QTest::addColumn<int>("bad");
    QTest::addColumn<QString>("summary");
    QTest::newRow("1 and 0") << 1 << 0 << "Файл объектов f.csv: 1 объект, 0 строк с ошибками";
    QTest::newRow("2 and 1") << 2 << 1 << "Файл объектов f.csv: 2 объекта, 1 строка с ошибкой";
    QTest::newRow("5 and 2") << 5 << 2 << "Файл объектов f.csv: 5 объектов, 2 строки с ошибками";
    QTest::newRow("11 and 5") << 11 << 5 << "Файл объектов f.csv: 11 объектов, 5 строк с ошибками";
    QTest::newRow("21 and 21") << 21 << 21 << "Файл объектов f.csv: 21 объект, 21 строка с ошибкой";
    QTest::newRow("0 and 3") << 0 << 3 << "Файл объектов f.csv: 0 объектов, 3 строки с ошибками";
}

void FleetFileTest::summaryCounts()
{
    QFETCH(int, good);
    QFETCH(int, bad);
    QFETCH(QString, summary);
    // Each bad line has two problems: counted once.
    QByteArray bytes;
    // Good line i gets "8903" plus i padded to seven digits, so i = 5 gives 89030000005. Bad lines
    // have no site and a one-digit password and start with "8904", so their numbers never repeat a
    // good one.
    for (int i = 0; i < good; ++i)
        bytes += QStringLiteral("Дом %1;8903%2\n").arg(i).arg(i, 7, 10, QLatin1Char('0')).toUtf8();
    for (int i = 0; i < bad; ++i)
        bytes += QStringLiteral(";8904%1;1\n").arg(i, 7, 10, QLatin1Char('0')).toUtf8();
    const fleet::ReadResult read = fleet::parse(bytes, QStringLiteral("f.csv"), dir_.path(), kDefaultPassword);
    // There is one problem entry for each bad line, even though each bad line has two faults.
    QCOMPARE(read.problems.size(), bad);
    QCOMPARE(read.summary(), summary);
    // Title rows left out are said too.
    const fleet::ReadResult titled = fleet::parse("Объекты\n\nОбъект;Номер ключа\n" + bytes, QStringLiteral("f.csv"),
                                                  dir_.path(), kDefaultPassword);
    // The title line counts as one skipped row and the blank line under it does not, hence "1
    // строка".
    QCOMPARE(titled.summary(), summary + QStringLiteral(", пропущена 1 строка над заголовком"));
}

void FleetFileTest::fromDisk()
{
    // readFile's messages name the path as it was given. A missing file is refused before any line
    // is read, so linesRead stays false.
    const QString missing = dir_.filePath(QStringLiteral("none.csv"));
    const fleet::ReadResult none = fleet::readFile(missing, kDefaultPassword);
    QCOMPARE(none.messages(), QStringList{QStringLiteral("Файл %1: не найден").arg(missing)});
    QVERIFY(!none.linesRead);
    const QString fifo = dir_.filePath(QStringLiteral("pipe.csv"));
    QCOMPARE(fleet::readFile(fifo, kDefaultPassword).fileError,
             QStringLiteral("Файл %1: это канал (FIFO), а не файл").arg(fifo));
    // A file far above the limit is refused as too big, not cut and parsed.
    const QString huge = dir_.filePath(QStringLiteral("huge.csv"));
    // "Дом;89031234567\n" is 19 bytes in UTF-8, so 100000 copies make about 1.9 MB, well over the
    // 1 MiB limit.
    QVERIFY(writeBytes(huge, QByteArray("Дом;89031234567\n").repeated(100000)));
    QCOMPARE(fleet::readFile(huge, kDefaultPassword).fileError,
             QStringLiteral("Файл %1: слишком большой: больше 1 МиБ").arg(huge));
}

QTEST_GUILESS_MAIN(FleetFileTest)
#include "test_fleet_file.moc"
