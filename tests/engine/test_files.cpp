// Files the command-line tool reads and writes: number lists as spreadsheet
// files, whole-key backups, configuration files shown as text; and the
// plural forms of the counts in their messages.

#include "engine/values/conf_block.h"
#include "engine/files/backup_file.h"
#include "engine/files/conf_text.h"
#include "engine/files/file_io.h"
#include "engine/files/numbers_csv.h"
#include "engine/values/plural.h"
#include "engine/serial/text_codec.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <algorithm>
#include <cstring>

namespace {

// The UTF-8 byte-order mark that numbers_csv::write puts in front of every export; rows also put
// it in front of their own bytes to show that readers skip it.
const QByteArray kBom("\xEF\xBB\xBF");

// Gives the bytes exactly as the literal spells them, so Cyrillic in these UTF-8 source literals
// arrives as UTF-8 bytes, the form the rows without a code page name expect.
QByteArray utf8(const char* text) { return QByteArray(text); }
// Gives the bytes toWire makes of the text; the Windows-1251 row and the titled sheet build their
// input this way, so the parser has to read these bytes as well as UTF-8.
QByteArray cp1251(const QString& text) { return toWire(text); }

// Turns records into "number:apartment" strings, the form the CSV rows use for expected records,
// so a failed QCOMPARE prints a readable list.
QStringList recordTexts(const QList<KeyNumber>& records)
{
    QStringList out;
    for (const KeyNumber& r : records)
        out << QStringLiteral("%1:%2").arg(r.number).arg(r.apartment);
    return out;
}

// Turns problems into "line: text" strings, the form the CSV rows use for expected problems; line
// is the file's own line, counted from 1 and including headers and blank lines.
QStringList problemTexts(const QList<numbers_csv::Problem>& problems)
{
    QStringList out;
    for (const numbers_csv::Problem& p : problems)
        out << QStringLiteral("%1: %2").arg(p.line).arg(p.text);
    return out;
}

// A block with a value in every field, each one telling its offset and byte order.
QByteArray sampleBlock()
{
    // The block starts as all zeros, so every field left alone here reads as zero; the .fcd tests
    // expect conf::kSize to be 60 bytes.
    QByteArray b(int(conf::kSize), '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(b.data());
    // conf::put writes the value over the given byte count, low byte first: 9973 is 0x26F5, so the
    // block's hex starts F526, as the layout test expects.
    conf::put(p, conf::Dev_password, 2, 9973);
    // Three option bits are set and the rest are clear, so the text says "да" for calls from any
    // number, ring reply and inverted input, and "нет" for SMS from the first number and for guard
    // mode.
    p[conf::Options] = conf::All_numbers_bit | conf::Ring_reply_bit | conf::Input_inverted_bit;
    // Relay mode 3 is shown as "Импульс"; 0, 1 and 2 have names of their own, and any other value
    // is shown as unknown with its number.
    p[conf::Relay_mode] = 3;
    // 70000 does not fit in two bytes, so seeing 70000 ms in the text proves that all four pulse
    // bytes are read.
    conf::put(p, conf::Pulse_ms, 4, 70000);
    conf::put(p, conf::Pause_ms, 4, 300);
    p[conf::Repeats] = 4;
    p[conf::Disarm_delay_s] = 20;
    p[conf::Arm_delay_s] = 30;
    p[conf::Rearm_time_min] = 5;
    p[conf::Input_mode] = 2;
    // Copies ten digits and their terminating zero, 11 bytes in all; the text shows the number
    // with an 8 in front, so the stored digits leave the leading 8 out.
    std::memcpy(p + conf::Guard_number, "9161234567", 11);
    // A key is six bytes stored low byte first: key1, AB 89 67 45 23 01, is shown as 0123456789AB.
    const std::uint8_t key1[6] = {0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    const std::uint8_t key2[6] = {0x00, 0x5B, 0x4C, 0x3D, 0x2E, 0x1F};  // byte 0 zero: no key
    const std::uint8_t key5[6] = {0x01, 0x00, 0x00, 0x00, 0x00, 0xFF};
    std::memcpy(p + conf::Keys, key1, 6);
    // Key 2 goes into the second six-byte slot; five of its bytes are set, but its zero first byte
    // still makes the text say "нет".
    std::memcpy(p + conf::Keys + 6, key2, 6);
    // Offset 24 is the fifth slot (4 × 6); slots 3 and 4 stay zero and read "нет", and key5's FF
    // in its last byte becomes the first two digits shown, FF0000000001.
    std::memcpy(p + conf::Keys + 24, key5, 6);
    // 4660 takes two bytes; the device number is the last line of the text.
    conf::put(p, conf::Device_number, 2, 4660);
    return b;
}

// The expected text of sampleBlock, one line per field in display order; confFieldValues patches
// copies of it line by line, and the layout test expects it as the backup's "settings" array.
const QStringList kSampleLines{
    "Пароль: 9973",
    "Звонки с любого номера: да",
    "СМС только с первого номера: нет",
    "Ответ звонком: да",
    "Режим охраны: нет",
    "Инверсия входа датчика: да",
    "Режим реле: Импульс",
    "Длительность импульса: 70000 мс",
    "Пауза после импульса: 300 мс",
    "Число импульсов: 4",
    "Время снятия с охраны: 20 с",
    "Время постановки на охрану: 30 с",
    "Время перепостановки: 5 мин",
    "Режим входа: Переход в режим ОХРАНА - импульс или touch memory, в режим НАБЛЮДЕНИЕ - touch memory",
    "Номер охраны: 89161234567",
    "Ключ 1: 0123456789AB",
    "Ключ 2: нет",
    "Ключ 3: нет",
    "Ключ 4: нет",
    "Ключ 5: FF0000000001",
    "Номер устройства: 4660",
};

// A backup with apartments 12, 0 and 999 and a taken time in UTC without milliseconds, so one
// write and one read should give it back field for field.
backup::Backup sampleBackup()
{
    backup::Backup b;
    b.numbers = {{QStringLiteral("89161234567"), 12}, {QStringLiteral("89031112233"), 0}, {QStringLiteral("89990000001"), 999}};
    b.block = sampleBlock();
    // Whole seconds in UTC, the precision the file keeps; a time with milliseconds would not
    // compare equal after a round trip.
    b.taken = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC);
    b.port = QStringLiteral("ttyUSB0");
    return b;
}

// The sample backup as backup::toJson writes it, parsed back into an object so that tests can read
// or change single members.
QJsonObject sampleBackupJson() { return QJsonDocument::fromJson(backup::toJson(sampleBackup())).object(); }

// Serialises the sample with one member replaced, or removed when the value is undefined;
// QJsonObject keeps one value per key, so the rows with repeated members edit the bytes instead.
QByteArray withField(const QString& key, const QJsonValue& value)
{
    QJsonObject o = sampleBackupJson();
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return QJsonDocument(o).toJson();
}

// Replaces the whole "numbers" array of the sample.
QByteArray withNumbers(const QJsonArray& numbers) { return withField(QStringLiteral("numbers"), numbers); }

// Builds one list entry; an undefined argument leaves that member out, which is how rows test a
// missing number or apartment, and QJsonValue lets rows pass text, JSON numbers or fractions.
QJsonObject entry(const QJsonValue& number, const QJsonValue& apartment)
{
    QJsonObject e;
    if (!number.isUndefined())
        e.insert(QStringLiteral("number"), number);
    if (!apartment.isUndefined())
        e.insert(QStringLiteral("apartment"), apartment);
    return e;
}

// An entry marked as a record no command carries.
QJsonObject marked(const QString& number, int apartment, const QString& why)
{
    // Adds the "unsent" mark; the reader takes only "short" and "repeat" as its value.
    QJsonObject e = entry(number, apartment);
    e.insert(QStringLiteral("unsent"), why);
    return e;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // True only when the file opened and every byte was written; a short write counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // Gives an empty array when the file does not open, so a missing file and an empty one look
    // the same here.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// A QtTest class: each private slot runs as one test, and a slot named X_data supplies rows, with
// X running once per row and taking the columns by name through QFETCH.
class FilesTest : public QObject {
    Q_OBJECT
private slots:
    // Russian plural forms of counts.
    void pluralForms_data();
    void pluralForms();

    // Number lists: export, round trip, line rules, sheet layouts, refused files, the size limit,
    // messages and reading from disk.
    void csvWrittenForSpreadsheets();
    void csvReadsWhatItWrites();
    void csvLines_data();
    void csvLines();
    void csvSheetLayouts_data();
    void csvSheetLayouts();
    void csvRefusedFiles_data();
    void csvRefusedFiles();
    void csvSizeLimitIsOneMebibyte();
    void csvMessagesNameTheFileAndLine();
    void csvFromDisk();

    // The configuration block shown as text, and .fcd files that hold the block.
    void confShownLineByLine();
    void confFieldValues_data();
    void confFieldValues();
    void confOfAnotherSizeShowsNothing();
    void fcdFiles_data();
    void fcdFiles();
    void fcdMissingOrFolder();

    // Key backups as JSON files.
    void backupWrittenAndReadBack();
    void backupFileLayout();
    void backupReadAsEditorsLeaveIt();
    void backupTakenIsWrittenInUtc();
    void backupTakenKeptToTheSecond_data();
    void backupTakenKeptToTheSecond();
    void backupRefused_data();
    void backupRefused();
    void backupFileProblems();

    // files::save.
    void saveReplacesOrKeeps();
};

// ------------------------------------------------------------------ plural

void FilesTest::pluralForms_data()
{
    // Counts are long long so that negative values can be passed; each row gives n and the whole
    // expected phrase.
    QTest::addColumn<long long>("n");
    QTest::addColumn<QString>("expected");
    // Zero takes the form for many.
    QTest::newRow("0") << 0LL << QStringLiteral("0 номеров");
    QTest::newRow("1") << 1LL << QStringLiteral("1 номер");
    QTest::newRow("2") << 2LL << QStringLiteral("2 номера");
    QTest::newRow("4") << 4LL << QStringLiteral("4 номера");
    QTest::newRow("5") << 5LL << QStringLiteral("5 номеров");
    // 11 to 14 take the form for many even though they end in 1 to 4, and 111, 112 and 114 do the
    // same, so the last two digits decide before the last one does.
    QTest::newRow("11") << 11LL << QStringLiteral("11 номеров");
    QTest::newRow("12") << 12LL << QStringLiteral("12 номеров");
    QTest::newRow("14") << 14LL << QStringLiteral("14 номеров");
    QTest::newRow("20") << 20LL << QStringLiteral("20 номеров");
    // 21 and 101 end in 1 but not in 11, so they take the singular; 22 and 122 take the form for
    // two to four.
    QTest::newRow("21") << 21LL << QStringLiteral("21 номер");
    QTest::newRow("22") << 22LL << QStringLiteral("22 номера");
    QTest::newRow("25") << 25LL << QStringLiteral("25 номеров");
    QTest::newRow("101") << 101LL << QStringLiteral("101 номер");
    QTest::newRow("111") << 111LL << QStringLiteral("111 номеров");
    QTest::newRow("112") << 112LL << QStringLiteral("112 номеров");
    QTest::newRow("114") << 114LL << QStringLiteral("114 номеров");
    QTest::newRow("122") << 122LL << QStringLiteral("122 номера");
    // 1011 ends in 11, so it takes the form for many even though its last digit is 1.
    QTest::newRow("1011") << 1011LL << QStringLiteral("1011 номеров");
    // -1 takes the singular, so the sign does not change the form.
    QTest::newRow("-1") << -1LL << QStringLiteral("-1 номер");
}

void FilesTest::pluralForms()
{
    QFETCH(long long, n);
    QFETCH(QString, expected);
    // The function joins n and the form it picks with a space; the three forms are for one, for
    // two to four, and for many.
    QCOMPARE(ru::count(n, QStringLiteral("номер"), QStringLiteral("номера"), QStringLiteral("номеров")), expected);
}

// ------------------------------------------------------------------ numbers CSV

void FilesTest::csvWrittenForSpreadsheets()
{
    // Two well-formed records, so the export has only two columns; a cell holding a separator or a
    // quote is written quoted with its quotes doubled, and a short number adds a third column.
    const QByteArray bytes = numbers_csv::write({{QStringLiteral("89161234567"), 12}, {QStringLiteral("89031112233"), 0}});
    // The export layout: BOM, header, semicolons, and CRLF after every row including the last;
    // apartment 0 is written as 0, not left empty.
    QCOMPARE(bytes, kBom + utf8("Номер телефона;Номер кв.\r\n89161234567;12\r\n89031112233;0\r\n"));

    // Whatever a key lists, a cell never breaks the row apart.
    QCOMPARE(numbers_csv::write({{QStringLiteral("8916;\"1\""), 5}}),
             kBom + utf8("Номер телефона;Номер кв.;Примечание\r\n\"8916;\"\"1\"\"\";5;не передается: номер короче 11 цифр\r\n"));

    // The key's records that no command carries are marked in a third
    // column: a short number, every later record of a number.
    QCOMPARE(numbers_csv::write({{QStringLiteral("89161234567"), 1182}, {QStringLiteral("89264"), 7},
                                 {QStringLiteral("89161234567"), 1182}, {QStringLiteral("89161234567"), 65535}}),
             kBom + utf8("Номер телефона;Номер кв.;Примечание\r\n89161234567;1182\r\n"
                         "89264;7;не передается: номер короче 11 цифр\r\n"
                         "89161234567;1182;не передается: номер записан еще раз\r\n"
                         "89161234567;65535;не передается: номер записан еще раз\r\n"));
}

// Each list is written, then parsed: ok() has to hold, so the marked lines the export adds count
// as no problem on reading, and the messages are joined into the failure text.
void FilesTest::csvReadsWhatItWrites()
{
    // Whatever the key lists comes back: apartments up to 65535, a short
    // number (a record whose digits end early), a number held twice with
    // the same apartment and with another one.
    const QList<QList<KeyNumber>> lists{
        {{QStringLiteral("89161234567"), 12}, {QStringLiteral("89031112233"), 0}, {QStringLiteral("89990000001"), 999}},
        {{QStringLiteral("89161234567"), 1182}, {QStringLiteral("89031112233"), 65535}, {QStringLiteral("89264"), 7},
         {QStringLiteral("8"), 0}, {QStringLiteral("89161234567"), 1182}, {QStringLiteral("89264"), 7},
         {QStringLiteral("89031112233"), 4}, {QStringLiteral("8999999999"), 1000}},
    };
    for (const QList<KeyNumber>& list : lists) {
        const auto read = numbers_csv::parse(numbers_csv::write(list), QStringLiteral("list.csv"));
        QVERIFY2(read.ok(), qPrintable(read.messages().join(u'\n')));
        // Compares whole KeyNumber lists, so order, repeats and apartments all count; the number 8
        // with apartment 0 and the ten-digit 8999999999 have to come back too.
        QCOMPARE(read.records, list);
    }
}

// Each row gives raw file bytes, the records expected and the problems expected; a line with a
// problem gives no record, and the rest of the file is still read.
void FilesTest::csvLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("problems");

    // The tool's own export: the BOM is skipped and the header gives no record.
    QTest::newRow("own export, BOM and header")
        << kBom + utf8("Номер телефона;Номер кв.\r\n89161234567;12\r\n89031112233;0\r\n")
        << QStringList{"89161234567:12", "89031112233:0"} << QStringList{};
    // The separator is found from the file itself: commas and LF line ends are read, and a file
    // without a header starts with data.
    QTest::newRow("commas, LF, no header")
        << utf8("89161234567,12\n89031112233,7\n") << QStringList{"89161234567:12", "89031112233:7"} << QStringList{};
    // A CR alone ends a line, and the last line needs no line end.
    QTest::newRow("tabs, CR only")
        << utf8("Телефон\tКв\r89161234567\t12\r89031112233\t7") << QStringList{"89161234567:12", "89031112233:7"}
        << QStringList{};
    // Every line has semicolons and only one has a comma, so semicolons win: "3,5" stays one cell
    // and fails as an apartment rather than being split.
    QTest::newRow("semicolons win over a comma in one cell")
        << utf8("89161234567;1\n89161234568;2\n89161234569;3,5\n")
        << QStringList{"89161234567:1", "89161234568:2"}
        << QStringList{"3: номер квартиры \"3,5\" должен быть числом от 0 до 65535"};
    // A missing or empty apartment cell reads as 0.
    QTest::newRow("number alone, apartment 0")
        << utf8("89161234567\n89031112233;\n") << QStringList{"89161234567:0", "89031112233:0"} << QStringList{};
    // Blanks, brackets, dashes and dots are dropped and a leading +7 becomes 8; the apartment
    // "007" reads as 7.
    QTest::newRow("pasted forms normalised")
        << utf8("+7 (916) 123-45-67;12\n8 903 111.22.33;007\n")
        << QStringList{"89161234567:12", "89031112233:7"} << QStringList{};
    // Quotes are taken off as spreadsheets write them and blanks around a quoted cell are dropped;
    // a doubled quote inside is one quote, so "1""2" becomes 1"2 and fails; the quoted header
    // still counts as a header.
    QTest::newRow("quoted cells as spreadsheets write them")
        << utf8("\"Номер\",\"Кв\"\n\"8 916 123 45 67\",\"12\"\n  \"89031112233\" , 5\n\"89990000001\",\"1\"\"2\"\n")
        << QStringList{"89161234567:12", "89031112233:5"}
        << QStringList{"4: номер квартиры \"1\"2\" должен быть числом от 0 до 65535"};
    // Inside quotes a semicolon and a line end belong to the cell, so the third cell spans two
    // physical lines and is then ignored as an extra column.
    QTest::newRow("separator and line end inside quotes")
        << utf8("89161234567;\"12\";\"Иванов;\nИван\"\n89031112233;4\n")
        << QStringList{"89161234567:12", "89031112233:4"} << QStringList{};
    // A first line without digits is a header, whatever its words are.
    QTest::newRow("header is any first line without digits")
        << utf8("Кто;Где\n89161234567;1\n") << QStringList{"89161234567:1"} << QStringList{};
    // "Список 1" holds a digit and the line names no column, so it is read as data and both of its
    // cells fail; the problems of one line are joined with "; ".
    QTest::newRow("a first line with digits but no column's name is no header")
        << utf8("Список 1;Где\n89161234567;1\n") << QStringList{"89161234567:1"}
        << QStringList{"1: номер \"Список 1\" содержит недопустимые знаки; "
                       "номер квартиры \"Где\" должен быть числом от 0 до 65535"};
    // A header-like line anywhere after the first is data and fails as such.
    QTest::newRow("only the first line can be a header")
        << utf8("Номер;Кв\n89161234567;1\nНомер;Кв\n") << QStringList{"89161234567:1"}
        << QStringList{"3: номер \"Номер\" содержит недопустимые знаки; "
                       "номер квартиры \"Кв\" должен быть числом от 0 до 65535"};
    QTest::newRow("blank lines skipped but counted")
        << utf8("\n89161234567;1\n\n ; \n8916;2\n") << QStringList{"89161234567:1"}
        << QStringList{"5: в номере \"8916\" 4 цифры, а нужно 11"};
    // The message counts digits with the matching plural: 12 цифр, 1 цифра, 4 цифры.
    QTest::newRow("digit counts")
        << utf8("891612345678;1\n8;2\n89161234567;3\n") << QStringList{"89161234567:3"}
        << QStringList{"1: в номере \"891612345678\" 12 цифр, а нужно 11", "2: в номере \"8\" 1 цифра, а нужно 11"};
    // Apartments take digits only, within 0 to 65535; leading zeros are dropped, so 0000000012 is
    // 12 and 00065535 is 65535, while a letter, a minus, 65536 and 100000 fail.
    QTest::newRow("apartments out of range")
        << utf8("89161234501;999\n89161234502;1000\n89161234503;12а\n89161234504;-1\n89161234505;0000000012\n"
                "89161234506;65535\n89161234507;65536\n89161234508;100000\n89161234509;00065535\n")
        << QStringList{"89161234501:999", "89161234502:1000", "89161234505:12", "89161234506:65535", "89161234509:65535"}
        << QStringList{"3: номер квартиры \"12а\" должен быть числом от 0 до 65535",
                       "4: номер квартиры \"-1\" должен быть числом от 0 до 65535",
                       "7: номер квартиры \"65536\" должен быть числом от 0 до 65535",
                       "8: номер квартиры \"100000\" должен быть числом от 0 до 65535"};
    // An empty number cell gives "нет номера"; when both cells are bad, one line lists both
    // problems.
    QTest::newRow("number missing, both cells bad")
        << utf8("89161234567;1\n;5\nabc;70000\n") << QStringList{"89161234567:1"}
        << QStringList{"2: нет номера",
                       "3: номер \"abc\" содержит недопустимые знаки; номер квартиры \"70000\" должен быть числом от 0 до 65535"};
    // Eleven digits starting with 7 are stored with an 8 in place of the 7; ten digits starting
    // with 7 are refused for their count, not converted.
    QTest::newRow("eleven digits beginning with 7 are the number beginning with 8")
        << utf8("79161234567;12\n7 903 111-22-33;4\n89161234567;12\n7916123456;1\n")
        << QStringList{"89161234567:12", "89031112233:4"}
        << QStringList{"4: в номере \"7916123456\" 10 цифр, а нужно 11"};
    QTest::newRow("the 7 and the 8 form with two apartments conflict")
        << utf8("79161234567;1\n89161234567;2\n89031112233;4\n") << QStringList{"89031112233:4"}
        << QStringList{"1: номер 89161234567 указан с другой квартирой в строке 2",
                       "2: номер 89161234567 указан с другой квартирой в строке 1"};
    // A third cell starting with the "не передается" mark, in any case and after blanks, lets a
    // short number or a repeat through as written, so all four records come back as a key export
    // lists them.
    QTest::newRow("marked lines keep the key's short numbers and repeats")
        << utf8("Номер телефона;Номер кв.;Примечание\n89161234567;1\n89264;7;не передается: номер короче 11 цифр\n"
                "89161234567;2; Не передается\n89161234567;1;не передается: номер записан еще раз\n")
        << QStringList{"89161234567:1", "89264:7", "89161234567:2", "89161234567:1"} << QStringList{};
    // Unmarked, 89264 is refused for its length; marked, 9264 is still refused; a free note in the
    // third column is no mark; and a marked line still needs a valid apartment.
    QTest::newRow("unmarked short numbers refused, marked ones only as the key lists them")
        << utf8("89264;7\n9264;7;не передается\n89161234567;1;по просьбе жильца\n89264;1234567;не передается\n")
        << QStringList{"89161234567:1"}
        << QStringList{"1: в номере \"89264\" 5 цифр, а нужно 11", "2: в номере \"9264\" 4 цифры, а нужно 11",
                       "4: номер квартиры \"1234567\" должен быть числом от 0 до 65535"};
    // Lines that are equal after normalising are merged into the first one, and the later copy
    // gives neither a record nor a problem.
    QTest::newRow("exact repeats merged, first place kept")
        << utf8("89031112233;4\n89161234567;1\n+7 903 111 22 33;4\n")
        << QStringList{"89031112233:4", "89161234567:1"} << QStringList{};
    // Once a number appears with two apartments, every line of it is refused, the same-apartment
    // ones too; each message names the lines with another apartment, in the plural "строках" when
    // there are several.
    QTest::newRow("one number, two apartments: every line of it refused")
        << utf8("89161234567;1\n89031112233;4\n89161234567;2\n89161234567;1\n")
        << QStringList{"89031112233:4"}
        << QStringList{"1: номер 89161234567 указан с другой квартирой в строке 3",
                       "3: номер 89161234567 указан с другой квартирой в строках 1, 4",
                       "4: номер 89161234567 указан с другой квартирой в строке 3"};
    QTest::newRow("many lines of one number: the first few named")
        << utf8("89161234567;1\n89161234567;1\n89161234567;1\n89161234567;1\n89161234567;1\n89161234567;1\n"
                "89161234567;1\n89161234567;2\n89031112233;4\n")
        << QStringList{"89031112233:4"}
        << QStringList{"1: номер 89161234567 указан с другой квартирой в строке 8",
                       "2: номер 89161234567 указан с другой квартирой в строке 8",
                       "3: номер 89161234567 указан с другой квартирой в строке 8",
                       "4: номер 89161234567 указан с другой квартирой в строке 8",
                       "5: номер 89161234567 указан с другой квартирой в строке 8",
                       "6: номер 89161234567 указан с другой квартирой в строке 8",
                       "7: номер 89161234567 указан с другой квартирой в строке 8",
                       "8: номер 89161234567 указан с другой квартирой в строках 1, 2, 3, 4, 5 и ещё в 2 строках"};
    // Cells after the second, empty ones too, are ignored.
    QTest::newRow("extra columns ignored")
        << utf8("89161234567;12;Иванов;;\n") << QStringList{"89161234567:12"} << QStringList{};
    QTest::newRow("Windows-1251")
        << cp1251(QStringLiteral("Номер;Квартира\r\n89161234567;12\r\nнет;3\r\n")) << QStringList{"89161234567:12"}
        << QStringList{"3: номер \"нет\" содержит недопустимые знаки"};
    // Valid UTF-8 is decoded as UTF-8 even without a BOM.
    QTest::newRow("UTF-8 without BOM")
        << utf8("89161234567;12\nнет;3\n") << QStringList{"89161234567:12"}
        << QStringList{"2: номер \"нет\" содержит недопустимые знаки"};
    // A lone 0xFF cannot start a UTF-8 sequence, so the whole file falls back to the single-byte
    // reading, in which it shows as "я".
    QTest::newRow("Windows-1251 byte at the very end")
        << utf8("89161234567;12\n\xFF") << QStringList{"89161234567:12"}
        << QStringList{"2: номер \"я\" содержит недопустимые знаки"};
    QTest::newRow("control characters in cells shown escaped, each problem on one line")
        << utf8("89161234567;1\n\"8916\n1234567\";2\n89031112233;\"1\r\n2\"\n8903\x1B;3\n8\xE2\x80\xA8" "9;4\n")
        << QStringList{"89161234567:1"}
        << QStringList{"2: номер \"8916\\n1234567\" содержит недопустимые знаки",
                       "3: номер квартиры \"1\\r\\n2\" должен быть числом от 0 до 65535",
                       "4: номер \"8903\\x1B\" содержит недопустимые знаки",
                       "5: номер \"8\\u20289\" содержит недопустимые знаки"};
    QTest::newRow("quote left open")
        << utf8("89161234567;1\n\"89031112233;4\n89990000001;5\n") << QStringList{"89161234567:1"}
        << QStringList{"2: кавычка не закрыта до конца файла"};
}

void FilesTest::csvLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, records);
    QFETCH(QStringList, problems);
    const auto read = numbers_csv::parse(bytes, QStringLiteral("list.csv"));
    // Problems in single lines never set fileError while at least one good line remains.
    QCOMPARE(read.fileError, QString());
    QCOMPARE(recordTexts(read.records), records);
    QCOMPARE(problemTexts(read.problems), problems);
}

// Sheets as spreadsheets export them: title rows above the header, the
// columns in another order or named twice, raw values with ".0"; line
// numbers stay the file's own.
void FilesTest::csvSheetLayouts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<int>("skipped");  // title rows left out above the header

    // The tool's own export with a short number and a number held with two apartments; the marks
    // the export writes let both through on reading.
    const QList<KeyNumber> own{{QStringLiteral("89161234567"), 12}, {QStringLiteral("89264"), 7},
                               {QStringLiteral("89031112233"), 65535}, {QStringLiteral("89161234567"), 13}};
    QTest::newRow("the tool's own export reads back unchanged")
        << numbers_csv::write(own) << QStringList{"89161234567:12", "89264:7", "89031112233:65535", "89161234567:13"}
        << QStringList{} << 0;
    QTest::newRow("title rows with digits above the header")
        << cp1251(QStringLiteral("Дом 5, корп. 2, подъезд 1 — список;;\r\n;;\r\nна 01.02.2024 - 05.03.2024;;\r\n"
                                 "Номер телефона;Номер кв.;ФИО\r\n89161234567;12;Иванов\r\n89031112233;7а;Петров\r\n"))
        << QStringList{"89161234567:12"} << QStringList{"6: номер квартиры \"7а\" должен быть числом от 0 до 65535"}
        << 2;
    // The comma inside the quoted title stays in the cell; this header names the apartment first
    // and the phone second, and the third column is ignored.
    QTest::newRow("a merged title quoted in a comma-separated export")
        << utf8("\"Дом 5, корп. 2, подъезд 1 — список\",,\nКв.,Телефон,ФИО\n12,89161234567,Иванов\n")
        << QStringList{"89161234567:12"} << QStringList{} << 1;
    // A one-cell title is still a title when a fuller header follows it; this header names the
    // apartment before the mobile number.
    QTest::newRow("a title that names a column is no header above the real one")
        << utf8("Телефоны жильцов дома 5\nКвартира;Мобильный\n12;89161234567\n") << QStringList{"89161234567:12"}
        << QStringList{} << 1;
    // A line above the header that holds a phone number is reported as a problem rather than left
    // out quietly, and it is not counted as skipped: only "Подъезд 1" is.
    QTest::newRow("a title holding a number is a bad line")
        << utf8("Старший по дому: тел. 8 (916) 123-45-67\nПодъезд 1\nКв.;Телефон\n12;89031112233\n")
        << QStringList{"89031112233:12"}
        << QStringList{"1: строка над заголовком содержит номер: \"Старший по дому: тел. 8 (916) 123-45-67\""} << 1;
    // Columns are taken from the header, apartment first and phone second; an empty apartment cell
    // gives 0.
    QTest::newRow("apartment first, names after")
        << utf8("Кв.;Телефон;ФИО\n12;89161234567;Иванов\n7;+7 903 111-22-33;Петров\n;89264445566;\n")
        << QStringList{"89161234567:12", "89031112233:7", "89264445566:0"} << QStringList{} << 0;
    QTest::newRow("two telephone columns: two residents of one flat")
        << utf8("Кв;Телефон 1;ФИО;Телефон 2\n12;89161234567;Ивановы;89031112233\n7;;Петров;89264445566\n"
                "8;89057778899;Сидоров;\n9;;Никто;\n10;8916;Козлов;89998887766\n")
        << QStringList{"89161234567:12", "89031112233:12", "89264445566:7", "89057778899:8"}
        << QStringList{"5: нет номера", "6: в номере \"8916\" 4 цифры, а нужно 11"} << 0;
    // Only the column whose name marks it as the apartment is read as one; the other column ending
    // in "кв", holding 555, is not used.
    QTest::newRow("the apartment is the only column named \"кв\", not a number")
        << utf8("Номер кв.;Моб. телефон;Номер договора кв\n12;89161234567;555\n") << QStringList{"89161234567:12"}
        << QStringList{} << 0;
    // With only the apartment column named, the phone numbers are found among the other cells.
    QTest::newRow("a header naming the apartment only: the numbers found in the lines")
        << utf8("Квартира;Кто;Контакт\n12;Иванов;89161234567\n7;Петров;89031112233\n")
        << QStringList{"89161234567:12", "89031112233:7"} << QStringList{} << 0;
    // A fraction of zeros after a point or a comma is dropped from either cell; any other fraction
    // fails and its digits are counted, so 89264445566.5 has 12; 79998887766.00 becomes
    // 89998887766.
    QTest::newRow("raw values with a fraction of zeros")
        << utf8("Телефон;Кв\n89161234567.0;12.0\n\"89031112233,0\";7,00\n79998887766.00;0.0\n"
                "89264445566.5;3\n89057778899;1.5\n8916123456.0;1\n")
        << QStringList{"89161234567:12", "89031112233:7", "89998887766:0"}
        << QStringList{"5: в номере \"89264445566.5\" 12 цифр, а нужно 11",
                       "6: номер квартиры \"1.5\" должен быть числом от 0 до 65535",
                       "7: в номере \"8916123456.0\" 10 цифр, а нужно 11"}
        << 0;
    // Without a header, the column holding the numbers is found from the lines themselves, and a
    // bad number in it is still reported.
    QTest::newRow("no header, the numbers in the second column")
        << utf8("12;89161234567;Иванов\n7;89031112233;Петров\n1;abc;Сидоров\n")
        << QStringList{"89161234567:12", "89031112233:7"}
        << QStringList{"3: номер \"abc\" содержит недопустимые знаки"} << 0;
    // The apartment after the number, with ".0" fractions, is found as well.
    QTest::newRow("no header, names first, the apartment after the number")
        << utf8("Иванов;89161234567;12\nПетров;89031112233.0;7.0\n")
        << QStringList{"89161234567:12", "89031112233:7"} << QStringList{} << 0;
    // A line below the data is never taken as a header, so the total line is refused as a bad
    // number.
    QTest::newRow("a line below the numbers that names a column is no header")
        << utf8("89161234567;12\nИтого телефонов: 1\n") << QStringList{"89161234567:12"}
        << QStringList{"2: номер \"Итого телефонов: 1\" содержит недопустимые знаки"} << 0;
}

void FilesTest::csvSheetLayouts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, records);
    QFETCH(QStringList, problems);
    QFETCH(int, skipped);
    const auto read = numbers_csv::parse(bytes, QStringLiteral("list.csv"));
    QCOMPARE(read.fileError, QString());
    QCOMPARE(recordTexts(read.records), records);
    QCOMPARE(problemTexts(read.problems), problems);
    // Also checks how many title rows above the header were left out.
    QCOMPARE(read.skippedAboveHeader, skipped);
}

// Each row is a file refused as a whole: fileError holds the reason, no records come back, and the
// line problems that led to the refusal are still listed.
void FilesTest::csvRefusedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("problems");

    // Empty input is "пуст", a different message from a file with lines but no numbers.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Файл list.csv: пуст") << QStringList{};
    // Exporting an empty key gives a header only, which reads as a file without numbers rather
    // than as an empty one.
    QTest::newRow("own header only, as exported from an empty key")
        << numbers_csv::write({}) << QStringLiteral("Файл list.csv: нет ни одного номера") << QStringList{};
    // CRLF, a blank with a separator, and CRLF again: no line holds a number.
    QTest::newRow("blank lines only")
        << utf8("\r\n ;\r\n\r\n") << QStringLiteral("Файл list.csv: нет ни одного номера") << QStringList{};
    // When every data line has a problem the file is refused, and the problems are kept.
    QTest::newRow("no good line")
        << utf8("8916;1\n89161234567;65536\n") << QStringLiteral("Файл list.csv: нет ни одной правильной строки")
        << QStringList{"1: в номере \"8916\" 4 цифры, а нужно 11",
                       "2: номер квартиры \"65536\" должен быть числом от 0 до 65535"};
    // Conflicting lines alone also leave no good line.
    QTest::newRow("only conflicting lines")
        << utf8("89161234567;1\n89161234567;2\n") << QStringLiteral("Файл list.csv: нет ни одной правильной строки")
        << QStringList{"1: номер 89161234567 указан с другой квартирой в строке 2",
                       "2: номер 89161234567 указан с другой квартирой в строке 1"};
    // 30 bytes: 14 of data, then NUL and LF, then 14 more; a single NUL marks the file as binary.
    QTest::newRow("a NUL byte")
        << QByteArray("89161234567;1\n\0\n89031112233;2\n", 30) << QStringLiteral("Файл list.csv: двоичные данные, а не текст")
        << QStringList{};
    // 22 control bytes among 33, with digits between them, count as binary even without a NUL.
    QTest::newRow("mostly control bytes")
        << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x0B\x0C" "89161234567") + QByteArray(12, '\x1B')
        << QStringLiteral("Файл list.csv: двоичные данные, а не текст") << QStringList{};
    // FF FE in front and then ASCII digits each followed by a zero byte; the UTF-16 message is
    // given rather than the binary one, despite the zero bytes.
    QTest::newRow("UTF-16 from a spreadsheet's unicode text")
        << QByteArray("\xFF\xFE" "8\0" "9\0", 6)
        << QStringLiteral("Файл list.csv: в кодировке UTF-16; сохраните его как CSV в UTF-8") << QStringList{};
}

void FilesTest::csvRefusedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(QStringList, problems);
    const auto read = numbers_csv::parse(bytes, QStringLiteral("list.csv"));
    QCOMPARE(read.fileError, error);
    QVERIFY(read.records.isEmpty());
    QCOMPARE(problemTexts(read.problems), problems);
    // ok() has to be false for every refused file.
    QVERIFY(!read.ok());
}

void FilesTest::csvSizeLimitIsOneMebibyte()
{
    // Many repeats of one line, padded with blanks up to exactly 1 MiB.
    const QByteArray line("89161234567;1\r\n");
    // The 15-byte line fits 69905 times into 1048576 bytes, which leaves 1 byte for the padding.
    QByteArray bytes = line.repeated(numbers_csv::kMaxBytes / line.size());
    bytes += QByteArray(numbers_csv::kMaxBytes - bytes.size(), ' ');
    // The file is exactly kMaxBytes, 1048576 bytes.
    QCOMPARE(bytes.size(), qsizetype(1024 * 1024));

    // At the limit the file is read, and its 69905 identical lines merge into one record.
    const auto atLimit = numbers_csv::parse(bytes, QStringLiteral("big.csv"));
    QCOMPARE(atLimit.fileError, QString());
    QCOMPARE(recordTexts(atLimit.records), QStringList{"89161234567:1"});

    // One byte more refuses the file, and no records come back.
    const auto over = numbers_csv::parse(bytes + ' ', QStringLiteral("big.csv"));
    QCOMPARE(over.fileError, QStringLiteral("Файл big.csv: слишком большой: больше 1 МиБ"));
    QVERIFY(over.records.isEmpty());
}

void FilesTest::csvMessagesNameTheFileAndLine()
{
    // messages() puts the file name and line in front of each problem; summary() counts good
    // numbers and problem lines with Russian plural forms.
    const auto read = numbers_csv::parse(utf8("89161234567;1\n8916;1\n89031112233;2\n"), QStringLiteral("list.csv"));
    QCOMPARE(read.messages(), QStringList{"Файл list.csv, строка 2: в номере \"8916\" 4 цифры, а нужно 11"});
    // Two records give "2 номера", and the one bad line takes the singular "строка с ошибкой".
    QCOMPARE(read.summary(), QStringLiteral("Файл list.csv: 2 номера, 1 строка с ошибкой"));

    // Both lines fail, so messages() lists the file error first and then each line's problem.
    const auto refused = numbers_csv::parse(utf8("1;1\n2;2\n"), QStringLiteral("x.csv"));
    QCOMPARE(refused.messages(), (QStringList{"Файл x.csv: нет ни одной правильной строки",
                                              "Файл x.csv, строка 1: в номере \"1\" 1 цифра, а нужно 11",
                                              "Файл x.csv, строка 2: в номере \"2\" 1 цифра, а нужно 11"}));
    QCOMPARE(refused.summary(), QStringLiteral("Файл x.csv: 0 номеров, 2 строки с ошибками"));

    // Five lines of bare numbers, each read with apartment 0.
    const auto five = numbers_csv::parse(utf8("89000000001\n89000000002\n89000000003\n89000000004\n89000000005\n"),
                                         QStringLiteral("x.csv"));
    // With no problem lines, the default summary leaves the problem count out.
    QCOMPARE(five.summary(), QStringLiteral("Файл x.csv: 5 номеров"));

    // The counts as "numbers check" gives them: the refused lines also when
    // there are none; the title rows left out, when there are any.
    QCOMPARE(five.summary(numbers_csv::ReadResult::ProblemCount::Always),
             QStringLiteral("Файл x.csv: 5 номеров, 0 строк с ошибками"));
    // When there are problems, Always gives the same text as the default.
    QCOMPARE(read.summary(numbers_csv::ReadResult::ProblemCount::Always),
             QStringLiteral("Файл list.csv: 2 номера, 1 строка с ошибкой"));
    // A shared header; the title lines above it vary in number.
    const QByteArray header("Кв;Телефон\n");
    // Each case pairs a file with its Always summary; skipped title rows follow the plural rule: 1
    // and 21 take "пропущена … строка", 2 takes "пропущены … строки", 5 takes "пропущено … строк".
    const struct {
        QByteArray bytes;
        QString always;
    } counted[] = {
        {"Дом 5\n" + header + "1;89000000001\n", "Файл x.csv: 1 номер, 0 строк с ошибками, пропущена 1 строка над заголовком"},
        {"Дом 5\nПодъезд 1\n" + header + "1;89000000001\n1;8900\n",
         "Файл x.csv: 1 номер, 1 строка с ошибкой, пропущены 2 строки над заголовком"},
        {QByteArray("Дом 5\n").repeated(5) + header + "1;89000000001\n",
         "Файл x.csv: 1 номер, 0 строк с ошибками, пропущено 5 строк над заголовком"},
        {QByteArray("Дом 5\n").repeated(21) + header + "1;89000000001\n",
         "Файл x.csv: 1 номер, 0 строк с ошибками, пропущена 21 строка над заголовком"},
    };
    // The default summary has to equal the Always text with ", 0 строк с ошибками" taken out, so
    // it drops only a zero problem count and keeps the count of skipped rows.
    for (const auto& c : counted) {
        const auto titled = numbers_csv::parse(c.bytes, QStringLiteral("x.csv"));
        QCOMPARE(titled.summary(numbers_csv::ReadResult::ProblemCount::Always), c.always);
        QCOMPARE(titled.summary(), QString(c.always).replace(QStringLiteral(", 0 строк с ошибками"), QString()));
    }
}

void FilesTest::csvFromDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("list.csv"));
    QVERIFY(writeBytes(good, utf8("89161234567;12\n")));
    // readFile keeps the path as given in fileName and parses what it reads.
    const auto read = numbers_csv::readFile(good);
    QCOMPARE(read.fileError, QString());
    QCOMPARE(recordTexts(read.records), QStringList{"89161234567:12"});
    QCOMPARE(read.fileName, good);

    const QString missing = dir.filePath(QStringLiteral("none.csv"));
    // A missing path and a folder are reported with their full path, before any parsing.
    QCOMPARE(numbers_csv::readFile(missing).fileError, QStringLiteral("Файл %1: не найден").arg(missing));
    QCOMPARE(numbers_csv::readFile(dir.path()).fileError, QStringLiteral("Файл %1: это папка, а не файл").arg(dir.path()));

    // A file far above the limit is refused as too big, not cut and parsed.
    const QString huge = dir.filePath(QStringLiteral("huge.csv"));
    // 200000 lines of 15 bytes make 3,000,000 bytes, nearly three times the limit.
    QVERIFY(writeBytes(huge, QByteArray("89161234567;12\n").repeated(200000)));
    // The error names the path as it was passed in.
    QCOMPARE(numbers_csv::readFile(huge).fileError, QStringLiteral("Файл %1: слишком большой: больше 1 МиБ").arg(huge));
}

// ------------------------------------------------------------------ configuration as text

void FilesTest::confShownLineByLine()
{
    // lines gives the text; settings gives the same fields as name and value pairs, one per line
    // in the same order.
    QCOMPARE(conf_text::lines(sampleBlock()), kSampleLines);
    const auto settings = conf_text::settings(sampleBlock());
    QCOMPARE(settings.size(), kSampleLines.size());
    // Index 6 is the seventh line, the relay mode: the name is the text before ": " and the value
    // is the text after it.
    QCOMPARE(settings.at(6).name, QStringLiteral("Режим реле"));
    QCOMPARE(settings.at(6).value, QStringLiteral("Импульс"));
}

void FilesTest::confFieldValues_data()
{
    // One field of the sample block changed; only the named lines may change.
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("changed");

    // The explicit length of 2 is needed: without it QByteArray stops at the first zero byte, and
    // nothing would be replaced.
    QTest::newRow("password 0") << int(conf::Dev_password) << QByteArray("\0\0", 2) << QStringList{"Пароль: 0"};
    // Two FF bytes read as unsigned 65535.
    QTest::newRow("password 65535") << int(conf::Dev_password) << QByteArray("\xFF\xFF") << QStringList{"Пароль: 65535"};
    // With options 0, the three lines the sample had set turn to "нет"; the SMS and guard lines
    // already say "нет" and stay as they are.
    QTest::newRow("no option") << int(conf::Options) << QByteArray("\0", 1)
                               << QStringList{"Звонки с любого номера: нет", "Ответ звонком: нет", "Инверсия входа датчика: нет"};
    // 0x02 alone sets the SMS line; the sample's bits are cleared because the whole byte is
    // replaced.
    QTest::newRow("SMS bit alone") << int(conf::Options) << QByteArray("\x02")
                                   << QStringList{"Звонки с любого номера: нет", "СМС только с первого номера: да",
                                                  "Ответ звонком: нет", "Инверсия входа датчика: нет"};
    // 0x08 alone sets guard mode.
    QTest::newRow("guard bit alone") << int(conf::Options) << QByteArray("\x08")
                                     << QStringList{"Звонки с любого номера: нет", "Ответ звонком: нет",
                                                    "Режим охраны: да", "Инверсия входа датчика: нет"};
    // The top three bits, 0xE0, map to no line, so the text is the same as with no option set.
    QTest::newRow("unused bits ignored") << int(conf::Options) << QByteArray("\xE0")
                                         << QStringList{"Звонки с любого номера: нет", "Ответ звонком: нет",
                                                        "Инверсия входа датчика: нет"};
    QTest::newRow("relay off") << int(conf::Relay_mode) << QByteArray("\0", 1) << QStringList{"Режим реле: Выключить"};
    QTest::newRow("relay on") << int(conf::Relay_mode) << QByteArray("\x01") << QStringList{"Режим реле: Включить"};
    QTest::newRow("relay inverted") << int(conf::Relay_mode) << QByteArray("\x02") << QStringList{"Режим реле: Инвертировать"};
    // An unknown relay mode is shown with its number in parentheses.
    QTest::newRow("relay 4") << int(conf::Relay_mode) << QByteArray("\x04") << QStringList{"Режим реле: неизвестный (4)"};
    QTest::newRow("relay 255") << int(conf::Relay_mode) << QByteArray("\xFF") << QStringList{"Режим реле: неизвестный (255)"};
    // Four FF bytes show 4294967295, the largest unsigned 32-bit value, so the field is not read
    // as signed.
    QTest::newRow("longest pulse") << int(conf::Pulse_ms) << QByteArray("\xFF\xFF\xFF\xFF")
                                   << QStringList{"Длительность импульса: 4294967295 мс"};
    // A 1 in the fourth byte alone gives 16777216, which is 2^24, so the last byte is the high
    // one.
    QTest::newRow("pause high byte") << int(conf::Pause_ms) << QByteArray("\0\0\0\x01", 4)
                                     << QStringList{"Пауза после импульса: 16777216 мс"};
    // Three bytes written from Disarm_delay_s change three lines, so the row relies on the three
    // delay fields lying next to each other in this order; each shows 255 in its own unit.
    QTest::newRow("delays at 255") << int(conf::Disarm_delay_s) << QByteArray("\xFF\xFF\xFF")
                                   << QStringList{"Время снятия с охраны: 255 с", "Время постановки на охрану: 255 с",
                                                  "Время перепостановки: 255 мин"};
    // Input modes 0, 1 and 3 have their own text, the sample holds 2, and 7 is unknown.
    QTest::newRow("input mode 0") << int(conf::Input_mode) << QByteArray("\0", 1)
                                  << QStringList{"Режим входа: Смена режима ОХРАНА/НАБЛЮДЕНИЕ - импульс"};
    QTest::newRow("input mode 1") << int(conf::Input_mode) << QByteArray("\x01")
                                  << QStringList{"Режим входа: Активный уровень - ОХРАНА, неактивный - НАБЛЮДЕНИЕ"};
    QTest::newRow("input mode 3") << int(conf::Input_mode) << QByteArray("\x03")
                                  << QStringList{"Режим входа: Смена режима ОХРАНА/НАБЛЮДЕНИЕ - touch memory"};
    QTest::newRow("input mode 7") << int(conf::Input_mode) << QByteArray("\x07") << QStringList{"Режим входа: неизвестный (7)"};
    // A zero first byte means there is no guard number.
    QTest::newRow("no guard number") << int(conf::Guard_number) << QByteArray("\0", 1) << QStringList{"Номер охраны: нет"};
    // The number ends at the first zero byte, so the 555 after it is not shown.
    QTest::newRow("guard number cut at its zero byte")
        << int(conf::Guard_number) << QByteArray("916\0" "555", 7) << QStringList{"Номер охраны: 8916"};
    // Eleven digits without a zero byte fill the field and are all shown, so reading stops at the
    // field's end.
    QTest::newRow("guard number fills its field, no zero byte")
        << int(conf::Guard_number) << QByteArray("12345678901") << QStringList{"Номер охраны: 812345678901"};
    // A control byte in the number is shown escaped, as \x0A for LF.
    QTest::newRow("guard number with a control byte")
        << int(conf::Guard_number) << QByteArray("91\n\0", 4) << QStringList{"Номер охраны: 891\\x0A"};
    // A nonzero byte 0 makes key 3 present even with all its other bytes zero.
    QTest::newRow("key 3 with byte 0 only")
        << int(conf::Keys + 12) << QByteArray("\x01\0\0\0\0\0", 6) << QStringList{"Ключ 3: 000000000001"};
    // The hex is shown in upper case, high byte first.
    QTest::newRow("key 4 lowercase never shown")
        << int(conf::Keys + 18) << QByteArray("\xcd\xab\0\0\0\xef", 6) << QStringList{"Ключ 4: EF000000ABCD"};
    QTest::newRow("device number 65535") << int(conf::Device_number) << QByteArray("\xFF\xFF")
                                         << QStringList{"Номер устройства: 65535"};
}

void FilesTest::confFieldValues()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, changed);
    QByteArray block = sampleBlock();
    // The block keeps its size only while offset plus the byte count stays within it; the next
    // check fails a row that runs past the end.
    block.replace(offset, bytes.size(), bytes);
    QCOMPARE(block.size(), qsizetype(conf::kSize));

    QStringList expected = kSampleLines;
    for (const QString& line : changed) {
        // The field name is the text before the first ": ".
        const QString name = line.section(QStringLiteral(": "), 0, 0);
        // The line to replace is found by its name followed by ": ", so a name that starts another
        // name cannot match the wrong line.
        const auto at = std::find_if(expected.begin(), expected.end(),
                                     [&](const QString& l) { return l.startsWith(name + QStringLiteral(": ")); });
        // A row naming a field that the text lacks fails here, with that name.
        QVERIFY2(at != expected.end(), qPrintable(name));
        *at = line;
    }
    QCOMPARE(conf_text::lines(block), expected);
}

void FilesTest::confOfAnotherSizeShowsNothing()
{
    // 59 bytes and 61 bytes both give no text: any size but the exact one shows nothing rather
    // than a partial text.
    QVERIFY(conf_text::settings(sampleBlock().left(59)).isEmpty());
    QVERIFY(conf_text::lines(sampleBlock() + '\0').isEmpty());
}

void FilesTest::fcdFiles_data()
{
    // An empty problem means the file has to read; otherwise it gives the expected reason.
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("problem");
    QTest::newRow("60 bytes") << 60 << QString();
    // An empty file is "пуст".
    QTest::newRow("empty") << 0 << QStringLiteral("пуст");
    QTest::newRow("1 byte") << 1 << QStringLiteral("в нём 1 байт, а файл конфигурации занимает ровно 60 байт");
    QTest::newRow("59 bytes") << 59 << QStringLiteral("в нём 59 байт, а файл конфигурации занимает ровно 60 байт");
    QTest::newRow("61 bytes") << 61 << QStringLiteral("в нём 61 байт, а файл конфигурации занимает ровно 60 байт");
    // 1, 59 and 61 take "байт", while 62 takes "байта".
    QTest::newRow("62 bytes") << 62 << QStringLiteral("в нём 62 байта, а файл конфигурации занимает ровно 60 байт");
    // 15360 bytes, far more than one block.
    QTest::newRow("a firmware image") << 15360
                                      << QStringLiteral("в нём 15360 байт, а файл конфигурации занимает ровно 60 байт");
}

void FilesTest::fcdFiles()
{
    QFETCH(int, size);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("key.fcd"));
    // Repeating the block size/60 + 1 times gives at least size bytes, which left then cuts: for
    // 61 that is 120 bytes cut to 61, and for 0 it is one block cut to nothing.
    QByteArray bytes = sampleBlock().repeated(size / 60 + 1).left(size);
    QVERIFY(writeBytes(path, bytes));

    const auto read = conf_text::readFcd(path);
    if (problem.isEmpty()) {
        QCOMPARE(read.error, QString());
        QCOMPARE(read.block, sampleBlock());
    } else {
        // Errors start with "Файл" and the path, and a refused file gives an empty block.
        QCOMPARE(read.error, QStringLiteral("Файл %1: %2").arg(path, problem));
        QVERIFY(read.block.isEmpty());
    }
}

void FilesTest::fcdMissingOrFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("none.fcd"));
    // The .fcd reader words a missing path and a folder the same way as the CSV reader.
    QCOMPARE(conf_text::readFcd(missing).error, QStringLiteral("Файл %1: не найден").arg(missing));
    QCOMPARE(conf_text::readFcd(dir.path()).error, QStringLiteral("Файл %1: это папка, а не файл").arg(dir.path()));
}

// ------------------------------------------------------------------ backups

void FilesTest::backupWrittenAndReadBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("key.json"));
    // write gives an empty string on success and an error text otherwise.
    QCOMPARE(backup::write(path, sampleBackup()), QString());

    const auto read = backup::read(path);
    QCOMPARE(read.error, QString());
    const backup::Backup expected = sampleBackup();
    // Fields are compared one by one, so a failure names the field.
    QCOMPARE(read.backup.numbers, expected.numbers);
    QCOMPARE(read.backup.block, expected.block);
    QCOMPARE(read.backup.taken, expected.taken);
    QCOMPARE(read.backup.port, expected.port);

    // Whatever the key lists comes back, the records no command carries
    // marked: apartments up to 65535, short numbers, a number held twice.
    backup::Backup odd = sampleBackup();
    // A list with apartment 65535, short numbers and a number held twice.
    odd.numbers = {{QStringLiteral("89161234567"), 1182}, {QStringLiteral("89264"), 7}, {QStringLiteral("8"), 0},
                   {QStringLiteral("89161234567"), 65535}, {QStringLiteral("89264"), 7}};
    const QByteArray oddJson = backup::toJson(odd);
    const auto readOdd = backup::fromJson(oddJson, QStringLiteral("key.json"));
    QCOMPARE(readOdd.error, QString());
    QCOMPARE(readOdd.backup.numbers, odd.numbers);
    QStringList marks;
    // Reads each entry's raw "unsent" mark, with "-" for an entry that has none.
    for (const QJsonValue& v : QJsonDocument::fromJson(oddJson).object().value("numbers").toArray())
        marks << v.toObject().value("unsent").toString(QStringLiteral("-"));
    // The first 89161234567 is sent as is; 89264 and 8 are short; the second 89161234567 is a
    // repeat; the second 89264 is marked short, so "short" wins over "repeat".
    QCOMPARE(marks, (QStringList{"-", "short", "short", "repeat", "short"}));

    // A key without numbers is a valid backup too.
    backup::Backup empty = sampleBackup();
    empty.numbers.clear();
    const auto readEmpty = backup::fromJson(backup::toJson(empty), QStringLiteral("key.json"));
    QCOMPARE(readEmpty.error, QString());
    // An empty numbers array reads back empty, not as an error.
    QVERIFY(readEmpty.backup.numbers.isEmpty());
}

void FilesTest::backupFileLayout()
{
    const QJsonObject o = sampleBackupJson();
    // format and version identify the file.
    QCOMPARE(o.value("format").toString(), QStringLiteral("gsm-key-backup"));
    // toInt(-1) makes a missing or non-integer version fail with -1 rather than pass as 0.
    QCOMPARE(o.value("version").toInt(-1), 1);
    // taken is written in UTC with a Z.
    QCOMPARE(o.value("taken").toString(), QStringLiteral("2024-03-05T07:08:09Z"));
    QCOMPARE(o.value("port").toString(), QStringLiteral("ttyUSB0"));
    // config is the 60 bytes as 120 upper-case hex digits.
    QCOMPARE(o.value("config").toString(), QString::fromLatin1(sampleBlock().toHex().toUpper()));
    QCOMPARE(o.value("config").toString().left(8), QStringLiteral("F5261503"));  // password 9973 low byte first
    QStringList settings;
    // The settings array holds the same text lines as conf_text::lines.
    for (const QJsonValue& v : o.value("settings").toArray())
        settings << v.toString();
    QCOMPARE(settings, kSampleLines);
    const QJsonArray numbers = o.value("numbers").toArray();
    // The number entries are objects in key order, with the apartment as a JSON integer.
    QCOMPARE(numbers.size(), 3);
    QCOMPARE(numbers.at(0).toObject().value("number").toString(), QStringLiteral("89161234567"));
    QCOMPARE(numbers.at(0).toObject().value("apartment").toInt(-1), 12);
    QCOMPARE(numbers.at(2).toObject().value("apartment").toInt(-1), 999);
}

// What editors and other programs make of a backup: a byte-order mark in
// front; a member of the same name in every entry of the list, each an
// object of its own; a number stripped of its "+"; a mark left on a record
// that is sent anyway.
void FilesTest::backupReadAsEditorsLeaveIt()
{
    const QByteArray json = backup::toJson(sampleBackup());
    // A UTF-8 BOM in front of the JSON is skipped.
    const auto withBom = backup::fromJson(kBom + json, QStringLiteral("key.json"));
    QCOMPARE(withBom.error, QString());
    QCOMPARE(withBom.backup.numbers, sampleBackup().numbers);
    QCOMPARE(withBom.backup.block, sampleBackup().block);

    // "number" in every entry is no repeated member: each entry is an object of its own.
    const auto sevenForm = backup::fromJson(withNumbers({entry("79161234567", 12), entry("89031112233", 0)}),
                                            QStringLiteral("key.json"));
    // The entry "79161234567" is read as 89161234567, as in the CSV.
    QCOMPARE(sevenForm.error, QString());
    QCOMPARE(sevenForm.backup.numbers,
             (QList<KeyNumber>{{QStringLiteral("89161234567"), 12}, {QStringLiteral("89031112233"), 0}}));

    // A mark on a record that is sent anyway changes nothing.
    const auto stale = backup::fromJson(withNumbers({marked("89161234567", 12, "repeat")}), QStringLiteral("key.json"));
    QCOMPARE(stale.error, QString());
    // A "repeat" mark on the only record of its number is ignored, and the record is read as a
    // plain one.
    QCOMPARE(stale.backup.numbers, (QList<KeyNumber>{{QStringLiteral("89161234567"), 12}}));
}

void FilesTest::backupTakenIsWrittenInUtc()
{
    backup::Backup b = sampleBackup();
    // 10:08:09 at +03:00 is 07:08:09 UTC, the sample's time.
    b.taken = QDateTime(QDate(2024, 3, 5), QTime(10, 8, 9), QTimeZone(3 * 3600));
    QCOMPARE(QJsonDocument::fromJson(backup::toJson(b)).object().value("taken").toString(),
             QStringLiteral("2024-03-05T07:08:09Z"));
    // Another zone in a file is read as the same moment.
    const auto read = backup::fromJson(withField("taken", QStringLiteral("2024-03-05T10:08:09+03:00")), "key.json");
    QCOMPARE(read.error, QString());
    // The zone is applied on reading, so the result equals the UTC sample.
    QCOMPARE(read.backup.taken, sampleBackup().taken);
}

// The file holds the time to the second; a time written with a fraction is
// read as its whole second, so that a backup read and written again is the
// same backup.
void FilesTest::backupTakenKeptToTheSecond_data()
{
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QDateTime>("read");
    const QDateTime sample = sampleBackup().taken;  // 2024-03-05T07:08:09Z
    QTest::newRow("whole seconds") << QStringLiteral("2024-03-05T07:08:09Z") << sample;
    // The .250 fraction is dropped.
    QTest::newRow("milliseconds") << QStringLiteral("2024-03-05T07:08:09.250Z") << sample;
    // A comma before the fraction is accepted; .999 is dropped, not rounded, so the second stays
    // 09.
    QTest::newRow("a comma and almost a second more, another zone")
        << QStringLiteral("2024-03-05T10:08:09,999+03:00") << sample;
    // The earliest moment accepted.
    QTest::newRow("the first second of the year 1")
        << QStringLiteral("0001-01-01T00:00:00Z") << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    // 23:30:59.5 at -00:29 is 23:59:59.5 UTC; dropping the half second keeps the time inside year
    // 9999 instead of rounding past it.
    QTest::newRow("the last second of the year 9999, from another zone")
        << QStringLiteral("9999-12-31T23:30:59.5-00:29")
        << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    // Dropping the fraction keeps a time just before midnight in its own day and year.
    QTest::newRow("a fraction just before midnight")
        << QStringLiteral("2023-12-31T23:59:59.999Z") << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59), Qt::UTC);
}

void FilesTest::backupTakenKeptToTheSecond()
{
    QFETCH(QString, taken);
    QFETCH(QDateTime, read);
    // Read once; the time has to equal the expected one and have zero milliseconds, then it is
    // written and read again.
    const auto first = backup::fromJson(withField("taken", taken), "key.json");
    QCOMPARE(first.error, QString());
    QCOMPARE(first.backup.taken, read);
    QCOMPARE(first.backup.taken.time().msec(), 0);
    const auto again = backup::fromJson(backup::toJson(first.backup), "key.json");
    QCOMPARE(again.error, QString());
    // The second read equals the first, so reading and writing again leaves the time unchanged.
    QCOMPARE(again.backup.taken, first.backup.taken);
}

void FilesTest::backupRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    // The full sample JSON, which one row cuts in half.
    const QByteArray good = backup::toJson(sampleBackup());

    // A file holding only whitespace counts as empty.
    QTest::newRow("empty") << QByteArray("\n") << QStringLiteral("пуст");
    // The 60 raw bytes are recognised as a configuration block and named as such.
    QTest::newRow("a configuration file") << sampleBlock()
                                          << QStringLiteral("похоже на файл конфигурации (.fcd), а не на резервную копию ключа");
    // The CSV export of the same numbers is not JSON at all.
    QTest::newRow("a number list") << numbers_csv::write(sampleBackup().numbers)
                                   << QStringLiteral("это не резервная копия ключа: не JSON");
    // Half the JSON; the problem ends in a blank because the parser's byte position follows, which
    // backupRefused checks only as a number.
    QTest::newRow("cut short") << good.left(good.size() / 2)
                               << QStringLiteral("повреждён или обрезан: ошибка JSON около байта ");
    QTest::newRow("a comma too many") << QByteArray("{\"format\": \"gsm-key-backup\",,}")
                                      << QStringLiteral("повреждён или обрезан: ошибка JSON около байта ");
    // Valid JSON that is not an object.
    QTest::newRow("an array") << QByteArray("[1, 2]") << QStringLiteral("это не резервная копия ключа: нет полей format и version");
    // A wrong format is quoted in the message next to the one required.
    QTest::newRow("another format") << withField("format", QStringLiteral("other-tool"))
                                    << QStringLiteral("формат \"other-tool\", а нужен \"gsm-key-backup\": это не резервная копия ключа");
    QTest::newRow("no format") << withField("format", QJsonValue::Undefined)
                               << QStringLiteral("нет поля \"format\": это не резервная копия ключа");
    // Version 2 is shown as a number.
    QTest::newRow("version 2") << withField("version", 2)
                               << QStringLiteral("версия 2 не поддерживается, эта программа читает версию 1");
    // The text "1" is refused and shown in quotes, so the JSON type matters, not only the value.
    QTest::newRow("version as text") << withField("version", QStringLiteral("1"))
                                     << QStringLiteral("версия \"1\" не поддерживается, эта программа читает версию 1");
    // 1.5 is refused and shown as 1.5.
    QTest::newRow("version 1.5") << withField("version", 1.5)
                                 << QStringLiteral("версия 1.5 не поддерживается, эта программа читает версию 1");
    // A line break inside the format is shown escaped, so the message stays on one line.
    QTest::newRow("format on two lines, shown on one")
        << withField("format", QStringLiteral("gsm-key\nbackup"))
        << QStringLiteral("формат \"gsm-key\\nbackup\", а нужен \"gsm-key-backup\": это не резервная копия ключа");
    // A missing version gives only its own message.
    QTest::newRow("no version") << withField("version", QJsonValue::Undefined) << QStringLiteral("нет поля \"version\"");
    QTest::newRow("no time") << withField("taken", QJsonValue::Undefined)
                             << QStringLiteral("нет поля \"taken\" со временем снятия копии");
    // taken has to be ISO 8601 with a zone, and a bad value is quoted.
    QTest::newRow("time not a date") << withField("taken", QStringLiteral("вчера"))
                                     << QStringLiteral("время снятия копии \"вчера\" не в виде ISO 8601 с часовым поясом");
    QTest::newRow("time without zone") << withField("taken", QStringLiteral("2024-03-05T07:08:09"))
                                       << QStringLiteral("время снятия копии \"2024-03-05T07:08:09\" не в виде ISO 8601 с часовым поясом");
    QTest::newRow("time with a line break, shown on one line")
        << withField("taken", QStringLiteral("2024-03-05\r\n07:08:09Z"))
        << QStringLiteral("время снятия копии \"2024-03-05\\r\\n07:08:09Z\" не в виде ISO 8601 с часовым поясом");
    // Midnight at the start of year 1 at +01:00 is an hour before year 1 in UTC, so it is refused.
    QTest::newRow("time before the year 1 in UTC")
        << withField("taken", QStringLiteral("0001-01-01T00:00:00+01:00"))
        << QStringLiteral("время снятия копии \"0001-01-01T00:00:00+01:00\" по UTC выходит за годы 1–9999");
    // 23:30 at -01:00 on the last day of year 9999 is 00:30 UTC in the year after, so it is
    // refused.
    QTest::newRow("time after the year 9999 in UTC")
        << withField("taken", QStringLiteral("9999-12-31T23:30:00-01:00"))
        << QStringLiteral("время снятия копии \"9999-12-31T23:30:00-01:00\" по UTC выходит за годы 1–9999");
    // A port that is not a string counts as no port.
    QTest::newRow("no port") << withField("port", 5) << QStringLiteral("нет поля \"port\" с именем порта");
    QTest::newRow("no block") << withField("config", QJsonValue::Undefined)
                              << QStringLiteral("нет поля \"config\" с блоком конфигурации");
    // 59 bytes give 118 digits; the message counts digits with their plural (118 цифр, 122 цифры,
    // 121 цифра) and names the 120 required.
    QTest::newRow("block of 59 bytes") << withField("config", QString::fromLatin1(sampleBlock().left(59).toHex()))
                                       << QStringLiteral("в блоке конфигурации 118 шестнадцатеричных цифр, а нужно 120 (60 байт)");
    QTest::newRow("block of 61 bytes") << withField("config", QString::fromLatin1((sampleBlock() + 'x').toHex()))
                                       << QStringLiteral("в блоке конфигурации 122 шестнадцатеричные цифры, а нужно 120 (60 байт)");
    // An odd count such as 121 is caught by the count check, before any character check.
    QTest::newRow("block with an odd digit count") << withField("config", QString::fromLatin1(sampleBlock().toHex()) + u'0')
                                                   << QStringLiteral("в блоке конфигурации 121 шестнадцатеричная цифра, а нужно 120 (60 байт)");
    // The character at position 10 is replaced by a blank, and the message quotes the offending
    // character.
    QTest::newRow("block with a blank") << withField("config", QString::fromLatin1(sampleBlock().toHex()).replace(10, 1, u' '))
                                        << QStringLiteral("в блоке конфигурации знак \" \", а допустимы только шестнадцатеричные цифры");
    // A line break in the hex is quoted escaped.
    QTest::newRow("block with a line break")
        << withField("config", QString::fromLatin1(sampleBlock().toHex()).replace(10, 1, u'\n'))
        << QStringLiteral("в блоке конфигурации знак \"\\n\", а допустимы только шестнадцатеричные цифры");
    // A missing "numbers" and one that is not an array give the same message.
    QTest::newRow("no list") << withField("numbers", QJsonValue::Undefined)
                             << QStringLiteral("нет списка номеров (поле \"numbers\")");
    QTest::newRow("list not an array") << withField("numbers", QStringLiteral("89161234567"))
                                       << QStringLiteral("нет списка номеров (поле \"numbers\")");
    // Entries are numbered from 1, and an entry that is a string is quoted.
    QTest::newRow("entry not an object") << withNumbers({entry("89161234567", 1), "89031112233"})
                                         << QStringLiteral("запись 2 списка номеров: не номер с квартирой, а \"89031112233\"");
    QTest::newRow("entry without number") << withNumbers({entry(QJsonValue::Undefined, 1)})
                                          << QStringLiteral("запись 1 списка номеров: нет номера");
    // Numbers have to be 11 digits in a string: a ten-digit number, a leading "+" and a JSON
    // number are all refused with one message, since the backup reader removes no blanks or signs.
    QTest::newRow("number of 10 digits") << withNumbers({entry("89161234567", 1), entry("8916123456", 2)})
                                         << QStringLiteral("запись 2 списка номеров: номер \"8916123456\", а нужно 11 цифр в кавычках");
    QTest::newRow("number not normalised") << withNumbers({entry("+79161234567", 1)})
                                           << QStringLiteral("запись 1 списка номеров: номер \"+79161234567\", а нужно 11 цифр в кавычках");
    // A JSON number is shown without quotes.
    QTest::newRow("number as a JSON number") << withNumbers({entry(89161234567.0, 1)})
                                             << QStringLiteral("запись 1 списка номеров: номер 89161234567, а нужно 11 цифр в кавычках");
    // The apartment has to be an integer JSON number from 0 to 65535; text such as "12" is refused
    // too.
    QTest::newRow("entry without apartment") << withNumbers({entry("89161234567", QJsonValue::Undefined)})
                                             << QStringLiteral("запись 1 списка номеров: нет номера квартиры");
    QTest::newRow("apartment 65536") << withNumbers({entry("89161234567", 65536)})
                                     << QStringLiteral("запись 1 списка номеров: номер квартиры 65536, а нужно число от 0 до 65535");
    QTest::newRow("apartment -1") << withNumbers({entry("89161234567", -1)})
                                  << QStringLiteral("запись 1 списка номеров: номер квартиры -1, а нужно число от 0 до 65535");
    QTest::newRow("apartment 2.5") << withNumbers({entry("89161234567", 2.5)})
                                   << QStringLiteral("запись 1 списка номеров: номер квартиры 2.5, а нужно число от 0 до 65535");
    QTest::newRow("apartment as text") << withNumbers({entry("89161234567", "12")})
                                       << QStringLiteral("запись 1 списка номеров: номер квартиры \"12\", а нужно число от 0 до 65535");
    // Only "short" and "repeat" are accepted as marks.
    QTest::newRow("a short number with a mark of another kind")
        << withNumbers({marked("89264", 7, "skip")})
        << QStringLiteral("запись 1 списка номеров: пометка \"unsent\" \"skip\", а допустимы \"short\" и \"repeat\"");
    // A "short" mark does not let through a number the key would not list: 9264 and 8926a get the
    // same message as an unmarked bad number.
    QTest::newRow("a marked short number not as the key lists it")
        << withNumbers({marked("9264", 7, "short")})
        << QStringLiteral("запись 1 списка номеров: номер \"9264\", а нужно 11 цифр в кавычках");
    QTest::newRow("a marked number with a letter")
        << withNumbers({marked("8926a", 7, "short")})
        << QStringLiteral("запись 1 списка номеров: номер \"8926a\", а нужно 11 цифр в кавычках");
    // The 7 and 8 forms are one number after conversion, so two unmarked entries of it are
    // refused, and both entries are named.
    QTest::newRow("the 7 and the 8 form of one number, unmarked")
        << withNumbers({entry("79161234567", 1), entry("89161234567", 1)})
        << QStringLiteral("номер 89161234567 записан дважды: в записях 1 и 2");
    // The second "numbers" member is put into the bytes, since QJsonObject cannot hold two; the
    // row relies on toJson writing the key as "numbers": with no space before the colon.
    QTest::newRow("two lists of numbers")
        << QByteArray(backup::toJson(sampleBackup())).replace("\"numbers\":", "\"numbers\": [], \"numbers\":")
        << QStringLiteral("поле \"numbers\" указано дважды, и непонятно, какое из них верно");
    QTest::newRow("two lists of numbers, one written with an escape")
        << QByteArray(backup::toJson(sampleBackup())).replace("\"numbers\":", "\"numbers\": [], \"numb\\u0065rs\":")
        << QStringLiteral("поле \"numbers\" указано дважды, и непонятно, какое из них верно");
    // The same check within one entry: two "number" members.
    QTest::newRow("an entry with two numbers")
        << QByteArray(backup::toJson(sampleBackup())).replace("\"number\": \"89031112233\"",
                                                              "\"number\": \"89031112233\", \"number\": \"89031112234\"")
        << QStringLiteral("поле \"number\" указано дважды, и непонятно, какое из них верно");
    // Unlike a CSV, a backup refuses an unmarked repeat, even one with the same apartment.
    QTest::newRow("a number twice, same apartment")
        << withNumbers({entry("89161234567", 1), entry("89031112233", 2), entry("89161234567", 1)})
        << QStringLiteral("номер 89161234567 записан дважды: в записях 1 и 3");
    QTest::newRow("a number twice, other apartment")
        << withNumbers({entry("89031112233", 2), entry("89031112233", 3)})
        << QStringLiteral("номер 89031112233 записан дважды: в записях 1 и 2");
}

void FilesTest::backupRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    // Every error starts with "Файл key.json: " and the problem.
    const auto read = backup::fromJson(bytes, QStringLiteral("key.json"));
    if (problem.endsWith(u' ')) {  // the parser's position follows: only that a number is there is ours to check
        QVERIFY2(read.error.startsWith(QStringLiteral("Файл key.json: ") + problem), qPrintable(read.error));
        bool isNumber = false;
        // The text after the prefix and the problem has to parse as an integer, the parser's
        // position.
        read.error.mid(QStringLiteral("Файл key.json: ").size() + problem.size()).toInt(&isNumber);
        QVERIFY(isNumber);
    } else {
        QCOMPARE(read.error, QStringLiteral("Файл key.json: ") + problem);
    }
    // After any refusal, numbers and block are empty, so no half-read backup reaches the caller.
    QVERIFY(read.backup.numbers.isEmpty());
    QVERIFY(read.backup.block.isEmpty());
}

void FilesTest::backupFileProblems()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("none.json"));
    // A missing path and a folder are reported with their full path.
    QCOMPARE(backup::read(missing).error, QStringLiteral("Файл %1: не найден").arg(missing));
    QCOMPARE(backup::read(dir.path()).error, QStringLiteral("Файл %1: это папка, а не файл").arg(dir.path()));

    const QString huge = dir.filePath(QStringLiteral("huge.json"));
    // kMaxBytes + 10 leading blanks and then a valid backup: the size alone refuses the file,
    // although its JSON would parse.
    QVERIFY(writeBytes(huge, QByteArray(backup::kMaxBytes + 10, ' ') + backup::toJson(sampleBackup())));
    QCOMPARE(backup::read(huge).error,
             QStringLiteral("Файл %1: слишком большой для резервной копии ключа: больше 4 МиБ").arg(huge));

    const QString locked = dir.filePath(QStringLiteral("locked.json"));
    QCOMPARE(backup::write(locked, sampleBackup()), QString());
    // Leaves the owner only write permission, so reading should fail.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    // For a user who can still open the file, such as one that ignores permissions, the check
    // cannot be made and is skipped.
    if (QFile(locked).open(QIODevice::ReadOnly))
        QSKIP("this user reads files without read permission");
    QCOMPARE(backup::read(locked).error, QStringLiteral("Файл %1: нет прав на чтение").arg(locked));
}

// ------------------------------------------------------------------ saving

void FilesTest::saveReplacesOrKeeps()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    // The old content is longer than the new.
    QVERIFY(writeBytes(path, "old content that is longer"));
    // save gives an empty string on success.
    QCOMPARE(files::save(path, "new"), QString());
    // The file holds exactly "new", so no tail of the old content is left.
    QCOMPARE(readBytes(path), QByteArray("new"));

    // Three folders deep, none of which exists.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/out.csv"));
    // The message names the first missing folder, "no", not the file's own folder.
    QCOMPARE(files::save(nowhere, "x"),
             QStringLiteral("Не удается сохранить файл %1: нет папки %2").arg(nowhere, dir.filePath(QStringLiteral("no"))));
    // A path that is a folder is refused.
    QCOMPARE(files::save(dir.path(), "x"), QStringLiteral("Не удается сохранить файл %1: это папка, а не файл").arg(dir.path()));
    // The folder still exists after the refused save.
    QVERIFY(QFileInfo(dir.path()).isDir());
    // The folder holds no file but out.csv, so the failed saves left no other file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.csv"});
}

// Runs the tests without a GUI application; the moc include supplies the meta-object code that
// Q_OBJECT needs.
QTEST_GUILESS_MAIN(FilesTest)
#include "test_files.moc"
