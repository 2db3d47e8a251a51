// The command line of gsm-key: argument lists to commands with checked
// values, or the one line that says what is wrong with them.

#include "cli/cli_options.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Renders an unset optional as "-" and a set one as its decimal number, so "apartment=-" in
// expected() means no apartment was given, while "apartment=0" means apartment 0 was.
QString opt(const std::optional<int>& v) { return v ? QString::number(*v) : QStringLiteral("-"); }

// Every field of a parsed command as "name=value", in a fixed order.
QStringList describe(const cli::Command& c)
{
    // The command's own fields come first, then the options read through o. expected() must list
    // the same 32 names in this same order, because the two lists are compared whole.
    const cli::Options& o = c.options;
    // Paired fields show both the text and the value, e.g. "baud=115200/12" is the rate and its
    // index in the rate list, and "password=42/42" is the text and the number; the bools show as 0
    // or 1, as the defaults in expected() show.
    return {
        QStringLiteral("words=") + c.words.join(u' '),
        QStringLiteral("arguments=") + c.arguments.join(u'|'),
        QStringLiteral("number=") + c.number,
        QStringLiteral("apartment=") + opt(c.apartment),
        QStringLiteral("file=") + c.file,
        QStringLiteral("newPassword=%1/%2").arg(c.newPassword).arg(c.newPasswordValue),
        QStringLiteral("operator=%1").arg(c.operatorIndex),
        QStringLiteral("port=") + o.port,
        QStringLiteral("baud=%1/%2").arg(o.baud).arg(o.rateIndex),
        QStringLiteral("password=%1/%2").arg(o.password).arg(o.passwordValue),
        QStringLiteral("modem=%1").arg(o.modem),
        QStringLiteral("deviceNumber=") + o.deviceNumber,
        QStringLiteral("serverPort=%1").arg(o.serverPort),
        QStringLiteral("modemOperator=") + opt(o.modemOperator),
        QStringLiteral("deviceOperator=") + opt(o.deviceOperator),
        QStringLiteral("waitMs=%1").arg(o.waitMs),
        QStringLiteral("output=") + o.output,
        QStringLiteral("yes=%1").arg(o.yes),
        QStringLiteral("delete=%1").arg(o.allowDeletions),
        QStringLiteral("backupDir=") + o.backupDir,
        QStringLiteral("createDir=%1").arg(o.createDir),
        QStringLiteral("noBackup=%1").arg(o.noBackup),
        QStringLiteral("massDelete=%1").arg(o.allowMassDelete),
        QStringLiteral("skipBad=%1").arg(o.skipBad),
        QStringLiteral("only=") + o.onlySites.join(u'|'),
        QStringLiteral("retries=%1").arg(o.retries),
        QStringLiteral("callWaitMs=%1").arg(o.callWaitMs),
        QStringLiteral("report=") + o.report,
        QStringLiteral("onlyFailed=") + o.onlyFailed,
        QStringLiteral("morePorts=") + o.morePorts.join(u'|'),
        QStringLiteral("modemWaitMs=%1").arg(o.modemWaitMs),
        QStringLiteral("serverPortLast=%1").arg(o.serverPortLast),
    };
}

// What a command with no options and no arguments holds, with some fields changed.
QStringList expected(const QStringList& changes)
{
    // The defaults a parse leaves when nothing is given: password 9973, rate 115200 at index 12,
    // server port 2020, operator index -1, a 10 s wait, one retry, a 120 s call wait and a 600 s
    // modem wait. usageNamesTheDefaults checks that the help names some of these same values.
    QStringList fields{
        "words=", "arguments=", "number=", "apartment=-", "file=", "newPassword=/0", "operator=-1", "port=",
        "baud=115200/12", "password=9973/9973", "modem=0", "deviceNumber=", "serverPort=2020", "modemOperator=-",
        "deviceOperator=-", "waitMs=10000", "output=", "yes=0", "delete=0",
        "backupDir=", "createDir=0", "noBackup=0", "massDelete=0", "skipBad=0", "only=", "retries=1", "callWaitMs=120000",
        "report=", "onlyFailed=", "morePorts=", "modemWaitMs=600000", "serverPortLast=0",
    };
    // Each change replaces the field of the same name, so a row lists only what its command line
    // alters and every other field is still compared against its default.
    for (const QString& change : changes) {
        // The name keeps its '=' so that prefixes cannot collide: "only=" matches "only=..." but
        // not "onlyFailed=...", and "port=" does not match "serverPort=". section() cuts at the
        // first '=', and the whole change, value included, replaces the field, so a value holding
        // '=' stays whole.
        const QString name = change.section(u'=', 0, 0) + u'=';
        bool found = false;
        // Every field starting with the name is replaced; with the '=' included and the names all
        // distinct, at most one field can match.
        for (QString& f : fields)
            if (f.startsWith(name)) {
                f = change;
                found = true;
            }
        // A misspelt name in a row aborts the whole test run through qFatal, rather than letting
        // the row pass with that field silently left at its default.
        if (!found)
            qFatal("no field %s", qPrintable(name));
    }
    return fields;
}

// The modem switch plus a key number already in the form starting with 8; rows append it to
// commands that need --device-number with --modem, and then expect "modem=1" and
// "deviceNumber=89031112233" back.
const QStringList kModem{"--modem", "--device-number", "89031112233"};

}  // namespace

// QTest::addColumn and QFETCH need these enum types registered with the meta-type system before
// they can serve as column types.
Q_DECLARE_METATYPE(cli::Verb)
Q_DECLARE_METATYPE(cli::Outcome)

class CliOptionsTest : public QObject {
    Q_OBJECT
private slots:
    // Each *_data slot fills the table that its namesake then runs once per row; the slots without
    // a table run once.
    void commands_data();
    void commands();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersionWin_data();
    void helpAndVersionWin();
    void everyRateOfTheWindow();
    void usageNamesEveryCommand();
    void usageListsEveryExitStatus();
    void usageNamesTheDefaults();
};

// Each row gives an argument list, the verb it must parse to, and the fields that differ from
// expected()'s defaults.
void CliOptionsTest::commands_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<cli::Verb>("verb");
    QTest::addColumn<QStringList>("changes");

    using cli::Verb;
    // A single word with no options and no arguments changes only the words field.
    QTest::newRow("probe") << QStringList{"probe"} << Verb::Probe << QStringList{"words=probe"};
    QTest::newRow("numbers read to stdout") << QStringList{"numbers", "read"} << Verb::NumbersRead
                                            << QStringList{"words=numbers read"};
    QTest::newRow("numbers read -o") << QStringList{"numbers", "read", "-o", "list.csv"} << Verb::NumbersRead
                                     << QStringList{"words=numbers read", "output=list.csv"};
    QTest::newRow("numbers add without apartment")
        << QStringList{"numbers", "add", "89161234567"} << Verb::NumbersAdd
        << QStringList{"words=numbers add", "arguments=89161234567", "number=89161234567"};
    // The pasted number loses "+", brackets, spaces and dashes, leaving 79161234567, and its
    // leading 7 becomes 8, giving 89161234567; the apartment "007" is read as the number 7, while
    // arguments keep both texts exactly as given.
    QTest::newRow("numbers add, pasted number, apartment with zeros")
        << QStringList{"numbers", "add", "+7 (916) 123-45-67", "007"} << Verb::NumbersAdd
        << QStringList{"words=numbers add", "arguments=+7 (916) 123-45-67|007", "number=89161234567", "apartment=7"};
    // 65535 is the largest apartment accepted; 65536 is refused in usageErrors.
    QTest::newRow("numbers add, apartment bounds")
        << QStringList{"numbers", "add", "89161234567", "65535"} << Verb::NumbersAdd
        << QStringList{"words=numbers add", "arguments=89161234567|65535", "number=89161234567", "apartment=65535"};
    QTest::newRow("numbers add, an apartment above 999")
        << QStringList{"numbers", "add", "89161234567", "1182"} << Verb::NumbersAdd
        << QStringList{"words=numbers add", "arguments=89161234567|1182", "number=89161234567", "apartment=1182"};
    // Eleven digits starting with 7 are taken as the same number starting with 8: 79161234567
    // becomes 89161234567.
    QTest::newRow("numbers add, a spreadsheet's number without its +")
        << QStringList{"numbers", "add", "79161234567", "3"} << Verb::NumbersAdd
        << QStringList{"words=numbers add", "arguments=79161234567|3", "number=89161234567", "apartment=3"};
    QTest::newRow("numbers delete, 7 form with separators")
        << QStringList{"numbers", "delete", "7 916 123-45-67"} << Verb::NumbersDelete
        << QStringList{"words=numbers delete", "arguments=7 916 123-45-67", "number=89161234567"};
    // --device-number goes through the same number rule as the arguments, so 79031112233 is stored
    // as 89031112233.
    QTest::newRow("the key's own number without its +")
        << QStringList{"numbers", "read", "--modem", "--device-number", "79031112233"} << Verb::NumbersRead
        << QStringList{"words=numbers read", "modem=1", "deviceNumber=89031112233"};
    QTest::newRow("restore --delete") << QStringList{"restore", "key.json", "--delete"} << Verb::Restore
                                      << QStringList{"words=restore", "arguments=key.json", "file=key.json", "delete=1"};
    // Options may come before the command words, and flags after the file; --delete sets delete=1
    // wherever it stands.
    QTest::newRow("numbers sync --yes --delete")
        << QStringList{"--delete", "numbers", "sync", "list.csv", "--yes"} << Verb::NumbersSync
        << QStringList{"words=numbers sync", "arguments=list.csv", "file=list.csv", "yes=1", "delete=1"};
    // Apartment 0 is a given value and shows as "apartment=0", unlike the "-" that stands for no
    // apartment.
    QTest::newRow("numbers add, apartment 0")
        << QStringList{"numbers", "add", "89161234567", "0"} << Verb::NumbersAdd
        << QStringList{"words=numbers add", "arguments=89161234567|0", "number=89161234567", "apartment=0"};
    QTest::newRow("numbers delete") << QStringList{"numbers", "delete", "8 916 123 45 67"} << Verb::NumbersDelete
                                    << QStringList{"words=numbers delete", "arguments=8 916 123 45 67", "number=89161234567"};
    QTest::newRow("numbers erase --yes") << QStringList{"numbers", "erase", "--yes"} << Verb::NumbersErase
                                         << QStringList{"words=numbers erase", "yes=1"};
    QTest::newRow("numbers sync") << QStringList{"numbers", "sync", "list.csv"} << Verb::NumbersSync
                                  << QStringList{"words=numbers sync", "arguments=list.csv", "file=list.csv"};
    QTest::newRow("numbers check") << QStringList{"numbers", "check", "list.csv"} << Verb::NumbersCheck
                                   << QStringList{"words=numbers check", "arguments=list.csv", "file=list.csv"};
    QTest::newRow("fleet check") << QStringList{"fleet", "check", "fleet.csv"} << Verb::FleetCheck
                                 << QStringList{"words=fleet check", "arguments=fleet.csv", "file=fleet.csv"};
    // A fleet command sets modem=1 by itself, with no --modem and no --device-number, since each
    // key's number comes from the fleet file.
    QTest::newRow("fleet backup: through the modem, no device number")
        << QStringList{"fleet", "backup", "f.csv", "-d", "copies"} << Verb::FleetBackup
        << QStringList{"words=fleet backup", "arguments=f.csv", "file=f.csv", "modem=1", "backupDir=copies"};
    QTest::newRow("fleet backup into a folder to be made")
        << QStringList{"fleet", "backup", "f.csv", "--create-dir", "-d", "copies"} << Verb::FleetBackup
        << QStringList{"words=fleet backup", "arguments=f.csv", "file=f.csv", "modem=1", "backupDir=copies",
                       "createDir=1"};
    // The first --port, given before the words, fills port, and the second goes to morePorts, so a
    // fleet sync may use several modems. Values are converted: " Мира 1 " loses its blanks,
    // --call-wait 90 becomes 90000 ms, and --modem-wait 0 is kept as 0 where --wait 0 is refused.
    QTest::newRow("fleet sync with every option of its own")
        << QStringList{"--port", "ttyUSB1", "fleet", "sync", "f.csv", "--no-backup", "--port", "ttyUSB2", "--only",
                       " Мира 1 ", "--only", "Мира 3", "--retry", "3", "--call-wait", "90", "--report", "r.csv",
                       "--only-failed", "old.csv", "--skip-bad", "--allow-mass-delete", "--modem-wait", "0",
                       "--server-port", "3030"}
        << Verb::FleetSync
        << QStringList{"words=fleet sync", "arguments=f.csv", "file=f.csv", "modem=1", "port=ttyUSB1",
                       "morePorts=ttyUSB2", "noBackup=1", "only=Мира 1|Мира 3", "retries=3", "callWaitMs=90000",
                       "report=r.csv", "onlyFailed=old.csv", "skipBad=1", "massDelete=1", "modemWaitMs=0",
                       "serverPort=3030"};
    // A range a-b is split into serverPort=a and serverPortLast=b; serverPortLast stays 0 when no
    // range is given.
    QTest::newRow("fleet backup, a server port a turn")
        << QStringList{"fleet", "backup", "f.csv", "-d", "copies", "--server-ports", "2020-2035"} << Verb::FleetBackup
        << QStringList{"words=fleet backup", "arguments=f.csv", "file=f.csv", "modem=1", "backupDir=copies",
                       "serverPort=2020", "serverPortLast=2035"};
    // Fleet check takes --password, and its leading zeros go as in the other password rows: "0042"
    // gives 42 for both the text and the value.
    QTest::newRow("fleet check, the password of lines without one")
        << QStringList{"fleet", "check", "--password", "0042", "fleet.csv"} << Verb::FleetCheck
        << QStringList{"words=fleet check", "arguments=fleet.csv", "file=fleet.csv", "password=42/42"};
    QTest::newRow("config read") << QStringList{"config", "read", "-o", "key.fcd"} << Verb::ConfigRead
                                 << QStringList{"words=config read", "output=key.fcd"};
    QTest::newRow("config write") << QStringList{"config", "write", "key.fcd"} << Verb::ConfigWrite
                                  << QStringList{"words=config write", "arguments=key.fcd", "file=key.fcd"};
    QTest::newRow("config show") << QStringList{"config", "show", "key.fcd"} << Verb::ConfigShow
                                 << QStringList{"words=config show", "arguments=key.fcd", "file=key.fcd"};
    QTest::newRow("password") << QStringList{"password", "1234"} << Verb::Password
                              << QStringList{"words=password", "arguments=1234", "newPassword=1234/1234"};
    // "0042" has four characters and passes, its text stored as "42", the same as its value;
    // compare "01234", refused for its five characters although its value is 1234.
    QTest::newRow("password of four digits, leading zeros dropped")
        << QStringList{"password", "0042"} << Verb::Password
        << QStringList{"words=password", "arguments=0042", "newPassword=42/42"};
    QTest::newRow("password 9999, the largest of four digits")
        << QStringList{"password", "9999"} << Verb::Password
        << QStringList{"words=password", "arguments=9999", "newPassword=9999/9999"};
    // Only asks who answers: no key to call in, so no number needed.
    QTest::newRow("probe through the modem") << QStringList{"--modem", "probe"} << Verb::Probe
                                             << QStringList{"words=probe", "modem=1"};
    QTest::newRow("probe through the modem, the key's number given")
        << (QStringList{"probe"} + kModem) << Verb::Probe
        << QStringList{"words=probe", "modem=1", "deviceNumber=89031112233"};
    QTest::newRow("password 0") << QStringList{"password", "0"} << Verb::Password
                                << QStringList{"words=password", "arguments=0", "newPassword=0/0"};
    // The operator name after apn fills both operatorIndex and deviceOperator; names map beeline
    // to 0, mts to 1 and tele2 to 2, as this row and the next ones show.
    QTest::newRow("apn through the modem")
        << QStringList{"apn", "mts", "--modem", "--device-number", "89031112233"} << Verb::Apn
        << QStringList{"words=apn", "arguments=mts", "operator=1", "modem=1", "deviceNumber=89031112233",
                       "deviceOperator=1"};
    // Operator names are matched without regard to case: "Beeline" and "beeline" both give 0, so
    // the argument and the option agree.
    QTest::newRow("apn agrees with --device-operator")
        << (QStringList{"apn", "Beeline", "--device-operator", "beeline"} + kModem) << Verb::Apn
        << QStringList{"words=apn", "arguments=Beeline", "operator=0", "modem=1", "deviceNumber=89031112233",
                       "deviceOperator=0"};
    QTest::newRow("firmware write") << QStringList{"firmware", "write", "fw.bin"} << Verb::FirmwareWrite
                                    << QStringList{"words=firmware write", "arguments=fw.bin", "file=fw.bin"};
    QTest::newRow("backup") << QStringList{"backup", "-o", "key.json"} << Verb::Backup
                            << QStringList{"words=backup", "output=key.json"};
    QTest::newRow("restore") << QStringList{"restore", "key.json"} << Verb::Restore
                             << QStringList{"words=restore", "arguments=key.json", "file=key.json"};

    // Options can stand before, between and after the words and arguments; --baud 9600 becomes
    // rate index 6 in the list of 15 rates.
    QTest::newRow("options before, between and after the words")
        << QStringList{"--port", "ttyUSB0", "numbers", "--baud", "9600", "add", "89161234567", "--password", "1111", "12"}
        << Verb::NumbersAdd
        << QStringList{"words=numbers add", "arguments=89161234567|12", "number=89161234567", "apartment=12",
                       "port=ttyUSB0", "baud=9600/6", "password=1111/1111"};
    // The "--name=value" form works for these options taking a value: "--wait=2.5" gives 2500 ms,
    // and "00042" gives password 42 for text and value.
    QTest::newRow("--name=value")
        << QStringList{"--port=/dev/ttyACM0", "--baud=256000", "--password=00042", "--wait=2.5", "probe"} << Verb::Probe
        << QStringList{"words=probe", "port=/dev/ttyACM0", "baud=256000/14", "password=42/42", "waitMs=2500"};
    // 110 is the first rate of the list, index 0; the port name is kept as written.
    QTest::newRow("Windows port name, lowest rate")
        << QStringList{"probe", "--port", "COM3", "--baud", "110"} << Verb::Probe
        << QStringList{"words=probe", "port=COM3", "baud=110/0"};
    QTest::newRow("password 65535, the key's largest")
        << QStringList{"numbers", "read", "--password", "65535"} << Verb::NumbersRead
        << QStringList{"words=numbers read", "password=65535/65535"};
    QTest::newRow("modem with every option")
        << QStringList{"numbers", "read", "--modem", "--device-number", "+7 903 111-22-33", "--server-port", "65535",
                       "--modem-operator", "tele2", "--device-operator", "MTS"}
        << Verb::NumbersRead
        << QStringList{"words=numbers read", "modem=1", "deviceNumber=89031112233", "serverPort=65535",
                       "modemOperator=2", "deviceOperator=1"};
    QTest::newRow("server port 1") << (QStringList{"backup", "-o", "b.json", "--server-port", "1"} + kModem)
                                   << Verb::Backup
                                   << QStringList{"words=backup", "output=b.json", "modem=1", "deviceNumber=89031112233",
                                                  "serverPort=1"};
    // A comma works as the decimal sign too: "0,001" seconds is 1 ms.
    QTest::newRow("wait in whole and decimal seconds")
        << QStringList{"firmware", "write", "fw.bin", "--wait", "0,001"} << Verb::FirmwareWrite
        << QStringList{"words=firmware write", "arguments=fw.bin", "file=fw.bin", "waitMs=1"};
    // A positive wait below a millisecond is rounded up to 1 ms, so it never becomes the 0 that
    // --wait refuses; the next row shows the same for 1e-20 seconds.
    QTest::newRow("wait of a nanosecond, rounded up to a millisecond")
        << QStringList{"probe", "--wait", "0.000000001"} << Verb::Probe << QStringList{"words=probe", "waitMs=1"};
    QTest::newRow("wait far below a millisecond")
        << QStringList{"probe", "--wait=0,00000000000000000001"} << Verb::Probe << QStringList{"words=probe", "waitMs=1"};
    // 86400 s, one day, is the largest wait accepted; 86400.5 is refused in usageErrors.
    QTest::newRow("wait of a day") << QStringList{"probe", "--wait", "86400"} << Verb::Probe
                                   << QStringList{"words=probe", "waitMs=86400000"};
    // After "--" every item is an argument, so a name starting with '-' is taken as the file.
    QTest::newRow("-- ends the options") << QStringList{"config", "show", "--", "-odd name.fcd"} << Verb::ConfigShow
                                         << QStringList{"words=config show", "arguments=-odd name.fcd", "file=-odd name.fcd"};
    // --yes with restore parses without error, and given twice it brings no "twice" error such as
    // a repeated --port gets.
    QTest::newRow("--yes is no harm elsewhere") << QStringList{"--yes", "restore", "key.json", "--yes"} << Verb::Restore
                                                << QStringList{"words=restore", "arguments=key.json", "file=key.json", "yes=1"};
}

// Runs once for each row of commands_data.
void CliOptionsTest::commands()
{
    QFETCH(QStringList, args);
    QFETCH(cli::Verb, verb);
    QFETCH(QStringList, changes);
    // parse is given the argument list alone, with no program name in front: "probe" as the first
    // item is already the verb.
    const cli::Parsed p = cli::parse(args);
    QCOMPARE(p.error, QString());
    QCOMPARE(p.outcome, cli::Outcome::Run);
    QCOMPARE(p.exitStatus(), 0);
    QCOMPARE(p.command.verb, verb);
    // Comparing all 32 fields, not only the changed ones, also catches a parse that sets a field
    // the row did not expect.
    QCOMPARE(describe(p.command), expected(changes));
}

// Each row pairs a bad command line with the single message parse must return for it, word for
// word.
void CliOptionsTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");

    // With no arguments, or with options only, the missing command is what gets reported.
    QTest::newRow("nothing") << QStringList{} << QStringLiteral("Не указана команда. Список команд и ключей: gsm-key --help");
    QTest::newRow("options only") << QStringList{"--port", "ttyUSB0"} << QStringLiteral("Не указана команда. Список команд и ключей: gsm-key --help");
    QTest::newRow("unknown verb") << QStringList{"numbrs", "read"} << QStringLiteral("Неизвестная команда \"numbrs\"");
    QTest::newRow("unknown verb with a line break, shown on one line")
        << QStringList{"probe\n"} << QStringLiteral("Неизвестная команда \"probe\\n\"");
    QTest::newRow("verb word alone") << QStringList{"numbers"}
                                     << QStringLiteral("После \"numbers\" нужна команда: read, add, delete, erase, sync, check");
    QTest::newRow("config alone") << QStringList{"config"} << QStringLiteral("После \"config\" нужна команда: read, write, show");
    QTest::newRow("fleet alone") << QStringList{"fleet"} << QStringLiteral("После \"fleet\" нужна команда: check, backup, sync");
    QTest::newRow("missing fleet file") << QStringList{"fleet", "check"}
                                        << QStringLiteral("Команде \"fleet check\" не хватает аргумента FLEET");
    QTest::newRow("empty fleet file name") << QStringList{"fleet", "check", ""}
                                           << QStringLiteral("Команде \"fleet check\" дано пустое имя файла FLEET");
    QTest::newRow("fleet sync without a backup folder") << QStringList{"fleet", "sync", "f.csv"}
                                                        << QStringLiteral("Для \"fleet sync\" нужна папка резервных копий: -d ПАПКА");
    QTest::newRow("fleet backup without backups") << QStringList{"fleet", "backup", "f.csv", "--no-backup"}
                                                  << QStringLiteral("--no-backup — только для fleet sync");
    QTest::newRow("fleet sync with both") << QStringList{"fleet", "sync", "f.csv", "--no-backup", "-d", "c"}
                                          << QStringLiteral("--no-backup и -d вместе не указываются");
    QTest::newRow("a folder to make, none given") << QStringList{"fleet", "sync", "f.csv", "--no-backup", "--create-dir"}
                                                  << QStringLiteral("--create-dir — только вместе с -d ПАПКА");
    QTest::newRow("a folder to make elsewhere") << QStringList{"backup", "-o", "b.json", "--create-dir"}
                                                << QStringLiteral("--create-dir — только для fleet backup и fleet sync");
    QTest::newRow("fleet keys have their own numbers")
        << QStringList{"fleet", "sync", "f.csv", "-d", "c", "--device-number", "89031234567"}
        << QStringLiteral("--device-number не нужен: номера ключей берутся из файла объектов");
    QTest::newRow("a fleet option elsewhere") << QStringList{"numbers", "read", "--retry", "2"}
                                              << QStringLiteral("--retry — только для fleet backup и fleet sync");
    QTest::newRow("--only elsewhere") << QStringList{"backup", "-o", "b.json", "--only", "Мира 1"}
                                      << QStringLiteral("--only — только для fleet backup и fleet sync");
    // For a single-key command a second --port is an error even with a different value, while
    // fleet sync takes extra ports; there, the same port given twice is refused with a message
    // naming that port.
    QTest::newRow("two ports for one key") << QStringList{"--port", "a", "--port", "b", "probe"}
                                           << QStringLiteral("Ключ --port указан дважды");
    QTest::newRow("the same modem twice") << QStringList{"--port", "a", "--port", "a", "fleet", "sync", "f.csv", "-d", "c"}
                                          << QStringLiteral("Порт a указан дважды");
    QTest::newRow("retries out of range") << QStringList{"fleet", "sync", "f.csv", "-d", "c", "--retry", "101"}
                                          << QStringLiteral("--retry \"101\": нужно число от 0 до 100");
    // A range must be two ports joined by '-', the first below the second, each within 1 to 65535;
    // all three wrong forms below get the same message, with 2020-2035 as its example.
    QTest::newRow("server ports: a range") << QStringList{"fleet", "sync", "f.csv", "-d", "c", "--server-ports", "2020"}
                                           << QStringLiteral("--server-ports \"2020\": нужны два порта через дефис, первый меньше второго (2020-2035)");
    QTest::newRow("server ports: the first below the last")
        << QStringList{"fleet", "sync", "f.csv", "-d", "c", "--server-ports", "2035-2020"}
        << QStringLiteral("--server-ports \"2035-2020\": нужны два порта через дефис, первый меньше второго (2020-2035)");
    QTest::newRow("server ports: within 1 to 65535")
        << QStringList{"fleet", "sync", "f.csv", "-d", "c", "--server-ports", "2020-65536"}
        << QStringLiteral("--server-ports \"2020-65536\": нужны два порта через дефис, первый меньше второго (2020-2035)");
    QTest::newRow("server ports or one port") << QStringList{"fleet", "sync", "f.csv", "-d", "c", "--server-ports", "2020-2035",
                                                             "--server-port", "3030"}
                                              << QStringLiteral("--server-ports и --server-port вместе не указываются");
    QTest::newRow("server ports are a fleet's") << QStringList{"numbers", "read", "--server-ports", "2020-2035"}
                                                << QStringLiteral("--server-ports — только для fleet backup и fleet sync");
    QTest::newRow("mass delete needs a sync") << QStringList{"fleet", "backup", "f.csv", "-d", "c", "--allow-mass-delete"}
                                              << QStringLiteral("--allow-mass-delete — только для fleet sync");
    QTest::newRow("fleet check writes no file") << QStringList{"fleet", "check", "f.csv", "-o", "r.csv"}
                                                << QStringLiteral("Команда \"fleet check\" не принимает ключ -o");
    QTest::newRow("fleet check deletes nothing") << QStringList{"fleet", "check", "f.csv", "--delete"}
                                                 << QStringLiteral("Ключ --delete нужен только командам \"restore\" и \"numbers sync\"");
    QTest::newRow("unknown second word") << QStringList{"config", "load", "x.fcd"}
                                         << QStringLiteral("Неизвестная команда \"config load\"");
    QTest::newRow("second word where none belongs") << QStringList{"probe", "now"}
                                                    << QStringLiteral("Лишний аргумент \"now\" у команды \"probe\"");
    QTest::newRow("missing number") << QStringList{"numbers", "add"}
                                    << QStringLiteral("Команде \"numbers add\" не хватает аргумента NUMBER");
    QTest::newRow("missing file") << QStringList{"config", "write", "--port", "COM3"}
                                  << QStringLiteral("Команде \"config write\" не хватает аргумента FILE");
    QTest::newRow("missing image") << QStringList{"firmware", "write"}
                                   << QStringLiteral("Команде \"firmware write\" не хватает аргумента IMAGE");
    QTest::newRow("missing new password") << QStringList{"password"}
                                          << QStringLiteral("Команде \"password\" не хватает аргумента NEW");
    QTest::newRow("empty file name") << QStringList{"restore", ""}
                                     << QStringLiteral("Команде \"restore\" дано пустое имя файла FILE");
    QTest::newRow("empty image name after --") << QStringList{"firmware", "write", "--", ""}
                                               << QStringLiteral("Команде \"firmware write\" дано пустое имя файла IMAGE");
    QTest::newRow("extra after apartment") << QStringList{"numbers", "add", "89161234567", "12", "13"}
                                           << QStringLiteral("Лишний аргумент \"13\" у команды \"numbers add\"");
    QTest::newRow("extra after file") << QStringList{"restore", "a.json", "b.json"}
                                      << QStringLiteral("Лишний аргумент \"b.json\" у команды \"restore\"");
    QTest::newRow("unknown option") << QStringList{"probe", "--speed", "9600"} << QStringLiteral("Неизвестный ключ \"--speed\"");
    QTest::newRow("unknown short option") << QStringList{"probe", "-x"} << QStringLiteral("Неизвестный ключ \"-x\"");
    QTest::newRow("unknown option with a value") << QStringList{"probe", "--speed=9600"} << QStringLiteral("Неизвестный ключ \"--speed\"");
    QTest::newRow("value missing at the end") << QStringList{"probe", "--port"} << QStringLiteral("После ключа --port нужно значение");
    QTest::newRow("value missing before an option") << QStringList{"probe", "--password", "--yes"}
                                                    << QStringLiteral("После ключа --password нужно значение");
    QTest::newRow("flag with a value") << QStringList{"probe", "--modem=1"} << QStringLiteral("Ключ --modem не принимает значения");
    QTest::newRow("option twice") << QStringList{"--port", "COM1", "probe", "--port", "COM2"}
                                  << QStringLiteral("Ключ --port указан дважды");

    // Digits are counted after the separators are dropped: "+7 916 123 45 678" holds 12 digits,
    // and a 12-digit number starting with 7 is not shortened to fit.
    QTest::newRow("number too short") << QStringList{"numbers", "add", "8916123456"}
                                      << QStringLiteral("Номер \"8916123456\": в нём 10 цифр, а нужно 11");
    QTest::newRow("number too long") << QStringList{"numbers", "delete", "+7 916 123 45 678"}
                                     << QStringLiteral("Номер \"+7 916 123 45 678\": в нём 12 цифр, а нужно 11");
    QTest::newRow("number with letters") << QStringList{"numbers", "delete", "8916abc4567"}
                                         << QStringLiteral("Номер \"8916abc4567\": допустимы только цифры, пробелы, скобки, дефисы и \"+7\" в начале");
    QTest::newRow("number with a carriage return")
        << QStringList{"numbers", "add", "89161234567\r"}
        << QStringLiteral("Номер \"89161234567\\r\": допустимы только цифры, пробелы, скобки, дефисы и \"+7\" в начале");
    QTest::newRow("number without digits") << QStringList{"numbers", "add", "()"} << QStringLiteral("Номер \"()\": нет цифр");
    // An apartment must be a plain decimal number from 0 to 65535; a minus sign or a letter gets
    // the same message as a value above the range.
    QTest::newRow("apartment 65536") << QStringList{"numbers", "add", "89161234567", "65536"}
                                     << QStringLiteral("Номер квартиры \"65536\": нужно число от 0 до 65535");
    QTest::newRow("apartment negative") << QStringList{"numbers", "add", "89161234567", "-1"}
                                        << QStringLiteral("Номер квартиры \"-1\": нужно число от 0 до 65535");
    QTest::newRow("apartment with a letter") << QStringList{"numbers", "add", "89161234567", "12а"}
                                             << QStringLiteral("Номер квартиры \"12а\": нужно число от 0 до 65535");
    // The window's box and the key's call-in SMS carry 4 digits at most.
    QTest::newRow("new password of five digits") << QStringList{"password", "12345"}
                                                 << QStringLiteral("Новый пароль \"12345\": нужно от 1 до 4 цифр");
    QTest::newRow("new password 65535") << QStringList{"password", "65535"}
                                        << QStringLiteral("Новый пароль \"65535\": нужно от 1 до 4 цифр");
    // The new password is judged on its text, 1 to 4 digits and nothing else, so "01234" is
    // refused for its length and " 12" for its blank, although their values would fit.
    QTest::newRow("new password of four digits after a zero") << QStringList{"password", "01234"}
                                                               << QStringLiteral("Новый пароль \"01234\": нужно от 1 до 4 цифр");
    QTest::newRow("twelve digits after a 7") << QStringList{"numbers", "add", "791612345678"}
                                             << QStringLiteral("Номер \"791612345678\": в нём 12 цифр, а нужно 11");
    QTest::newRow("--delete with a command that deletes nothing of its own")
        << QStringList{"numbers", "add", "89161234567", "--delete"}
        << QStringLiteral("Ключ --delete нужен только командам \"restore\" и \"numbers sync\"");
    QTest::newRow("--delete with erase") << QStringList{"numbers", "erase", "--yes", "--delete"}
                                         << QStringLiteral("Ключ --delete нужен только командам \"restore\" и \"numbers sync\"");
    QTest::newRow("new password negative") << QStringList{"password", "-5"}
                                           << QStringLiteral("Новый пароль \"-5\": нужно от 1 до 4 цифр");
    QTest::newRow("new password with blanks") << QStringList{"password", " 12"}
                                              << QStringLiteral("Новый пароль \" 12\": нужно от 1 до 4 цифр");
    QTest::newRow("new password empty") << QStringList{"password", ""}
                                        << QStringLiteral("Новый пароль \"\": нужно от 1 до 4 цифр");
    QTest::newRow("operator unknown") << (QStringList{"apn", "megafon"} + kModem)
                                      << QStringLiteral("Оператор \"megafon\": нужен beeline, mts или tele2");

    // --password differs from the new password: it takes a decimal number from 0 to 65535 of any
    // length, and "0x10" is refused as not decimal.
    QTest::newRow("password 65536") << QStringList{"probe", "--password", "65536"}
                                    << QStringLiteral("--password \"65536\": нужно число от 0 до 65535");
    QTest::newRow("password huge") << QStringList{"probe", "--password", "99999999999999"}
                                   << QStringLiteral("--password \"99999999999999\": нужно число от 0 до 65535");
    QTest::newRow("password hexadecimal") << QStringList{"probe", "--password", "0x10"}
                                          << QStringLiteral("--password \"0x10\": нужно число от 0 до 65535");
    QTest::newRow("password empty") << QStringList{"probe", "--password="}
                                    << QStringLiteral("--password \"\": нужно число от 0 до 65535");
    const QString rates = QStringLiteral("110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, "
                                         "115200, 128000, 256000");
    // The accepted rates are exactly the 15 of everyRateOfTheWindow, in the same order; a rate
    // outside them, such as 230400, and the list's own names, such as "br9600", are refused.
    QTest::newRow("baud not in the list") << QStringList{"probe", "--baud", "230400"}
                                          << QStringLiteral("--baud \"230400\": нет такой скорости; допустимы ") + rates;
    QTest::newRow("baud by its list name") << QStringList{"probe", "--baud", "br9600"}
                                           << QStringLiteral("--baud \"br9600\": нет такой скорости; допустимы ") + rates;
    // An empty value after '=' counts as given and is checked, unlike a value missing altogether,
    // which has its own message.
    QTest::newRow("empty port") << QStringList{"probe", "--port="} << QStringLiteral("--port \"\": нужно имя порта");
    QTest::newRow("empty output") << QStringList{"backup", "-o", ""} << QStringLiteral("-o \"\": нужно имя файла");
    QTest::newRow("device number short") << QStringList{"probe", "--modem", "--device-number", "12345"}
                                         << QStringLiteral("--device-number \"12345\": в нём 5 цифр, а нужно 11");
    QTest::newRow("server port 0") << (QStringList{"numbers", "read", "--server-port", "0"} + kModem)
                                   << QStringLiteral("--server-port \"0\": нужно число от 1 до 65535");
    QTest::newRow("server port 65536") << (QStringList{"numbers", "read", "--server-port", "65536"} + kModem)
                                       << QStringLiteral("--server-port \"65536\": нужно число от 1 до 65535");
    QTest::newRow("modem operator unknown") << (QStringList{"numbers", "read", "--modem-operator", "megafon"} + kModem)
                                            << QStringLiteral("--modem-operator \"megafon\": нужен beeline, mts или tele2");
    QTest::newRow("operator given by index") << (QStringList{"numbers", "read", "--device-operator", "2"} + kModem)
                                             << QStringLiteral("--device-operator \"2\": нужен beeline, mts или tele2");
    // --wait must be above 0 and at most 86400 seconds, written in plain decimal; "0.0", "-3",
    // "10s" and "1e3" are all refused with this message.
    QTest::newRow("wait zero") << QStringList{"probe", "--wait", "0"}
                               << QStringLiteral("--wait \"0\": нужно число секунд больше нуля, не больше 86400");
    QTest::newRow("wait 0.0") << QStringList{"probe", "--wait", "0.0"}
                              << QStringLiteral("--wait \"0.0\": нужно число секунд больше нуля, не больше 86400");
    QTest::newRow("wait negative") << QStringList{"probe", "--wait", "-3"}
                                   << QStringLiteral("--wait \"-3\": нужно число секунд больше нуля, не больше 86400");
    QTest::newRow("wait over a day") << QStringList{"probe", "--wait", "86400.5"}
                                     << QStringLiteral("--wait \"86400.5\": нужно число секунд больше нуля, не больше 86400");
    QTest::newRow("wait with a unit") << QStringList{"probe", "--wait", "10s"}
                                      << QStringLiteral("--wait \"10s\": нужно число секунд больше нуля, не больше 86400");
    QTest::newRow("wait with a terminal escape")
        << QStringList{"probe", "--wait", "1\x1B[2J"}
        << QStringLiteral("--wait \"1\\x1B[2J\": нужно число секунд больше нуля, не больше 86400");
    QTest::newRow("unknown option ending in a line separator")
        << QStringList{"probe", QStringLiteral("--port\u2028")} << QStringLiteral("Неизвестный ключ \"--port\\u2028\"");
    QTest::newRow("wait in exponent form") << QStringList{"probe", "--wait", "1e3"}
                                           << QStringLiteral("--wait \"1e3\": нужно число секунд больше нуля, не больше 86400");

    // For single-key commands --modem and --device-number must come together, and --server-port
    // and --modem-operator are refused without --modem.
    QTest::newRow("modem without device number") << QStringList{"numbers", "read", "--modem"}
                                                 << QStringLiteral("С ключом --modem нужен ключ --device-number");
    QTest::newRow("device number without modem") << QStringList{"numbers", "read", "--device-number", "89031112233"}
                                                 << QStringLiteral("Ключ --device-number нужен только вместе с --modem");
    QTest::newRow("server port without modem") << QStringList{"numbers", "read", "--server-port", "2021"}
                                               << QStringLiteral("Ключ --server-port нужен только вместе с --modem");
    QTest::newRow("modem operator without modem") << QStringList{"numbers", "read", "--modem-operator", "mts"}
                                                  << QStringLiteral("Ключ --modem-operator нужен только вместе с --modem");
    // apn needs --modem and firmware write refuses it: by their messages, the first sends an SMS
    // through the modem and the second works over the cable only.
    QTest::newRow("apn on the cable") << QStringList{"apn", "tele2"}
                                      << QStringLiteral("Команда \"apn\" отправляет SMS через модем: нужен ключ --modem");
    // When apn's argument and --device-operator are both given, they must name the same operator.
    QTest::newRow("apn against --device-operator")
        << (QStringList{"apn", "tele2", "--device-operator", "mts"} + kModem)
        << QStringLiteral("Оператор \"tele2\" команды \"apn\" не совпадает с --device-operator \"mts\"");
    QTest::newRow("firmware through the modem") << (QStringList{"firmware", "write", "fw.bin"} + kModem)
                                                << QStringLiteral("Команда \"firmware write\" работает только по кабелю, без ключа --modem");
    // Erasing every number of the key is refused unless --yes is given.
    QTest::newRow("erase without --yes") << QStringList{"numbers", "erase"}
                                         << QStringLiteral("Команда \"numbers erase\" стирает все номера ключа: подтвердите ключом --yes");
    QTest::newRow("config read without -o") << QStringList{"config", "read"}
                                            << QStringLiteral("Команде \"config read\" нужен ключ -o FILE");
    // backup takes its file only through -o; a file given as an argument is an extra argument, and
    // commands that write no file refuse -o.
    QTest::newRow("backup given its file as an argument") << QStringList{"backup", "key.json"}
                                       << QStringLiteral("Лишний аргумент \"key.json\" у команды \"backup\"");
    QTest::newRow("backup without any file") << QStringList{"backup"} << QStringLiteral("Команде \"backup\" нужен ключ -o FILE");
    QTest::newRow("-o where nothing is written") << QStringList{"config", "write", "a.fcd", "-o", "b.fcd"}
                                                 << QStringLiteral("Команда \"config write\" не принимает ключ -o");
    QTest::newRow("-o with probe") << QStringList{"-o", "x", "probe"} << QStringLiteral("Команда \"probe\" не принимает ключ -o");
}

// Every usage error must end with outcome UsageError and exit status 2, whatever its message.
void CliOptionsTest::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    const cli::Parsed p = cli::parse(args);
    QCOMPARE(p.outcome, cli::Outcome::UsageError);
    QCOMPARE(p.error, error);
    QCOMPARE(p.exitStatus(), 2);
    // A message with a line break would fail here even if the row's expected text matched it.
    QVERIFY(!p.error.contains(u'\n'));
}

// Help and version take precedence over the rest of the line, even over an unknown verb, an option
// missing its value or an unknown option.
void CliOptionsTest::helpAndVersionWin_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<cli::Outcome>("outcome");
    QTest::newRow("-h") << QStringList{"-h"} << cli::Outcome::Help;
    QTest::newRow("--help after a command") << QStringList{"numbers", "add", "--help"} << cli::Outcome::Help;
    // Neither the unknown verb nor --port without a value stops help; as usageErrors shows, an
    // option-like word is never taken as a value.
    QTest::newRow("--help on a bad line") << QStringList{"frobnicate", "--port", "--help"} << cli::Outcome::Help;
    QTest::newRow("--version") << QStringList{"--version"} << cli::Outcome::Version;
    QTest::newRow("--version with an unknown option") << QStringList{"--bogus", "--version"} << cli::Outcome::Version;
    // With both on the line, help wins whatever their order.
    QTest::newRow("help wins over version") << QStringList{"--version", "-h"} << cli::Outcome::Help;
    // After "--", "--help" is only a file name, so the command runs instead of showing help.
    QTest::newRow("--help after -- is a file name") << QStringList{"config", "show", "--", "--help"} << cli::Outcome::Run;
}

// Help and version both end with exit status 0, the same as a command that runs.
void CliOptionsTest::helpAndVersionWin()
{
    QFETCH(QStringList, args);
    QFETCH(cli::Outcome, outcome);
    const cli::Parsed p = cli::parse(args);
    QCOMPARE(p.outcome, outcome);
    QCOMPARE(p.exitStatus(), 0);
}

// Each rate of the list is accepted and keeps its position as rateIndex, from 110 at 0 up to
// 256000 at 14.
void CliOptionsTest::everyRateOfTheWindow()
{
    const QList<int> rates{110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    for (int i = 0; i < rates.size(); ++i) {
        const cli::Parsed p = cli::parse({"probe", "--baud", QString::number(rates[i])});
        QCOMPARE(p.error, QString());
        QCOMPARE(p.command.options.baud, rates[i]);
        QCOMPARE(p.command.options.rateIndex, i);
    }
}

// Every command line of the help text parses as the command it shows, with
// placeholder arguments, so the help and the parser cannot drift apart.
void CliOptionsTest::usageNamesEveryCommand()
{
    // Placeholders of the help text mapped to values that pass the parser's checks; a word not
    // listed here, such as a command word or an option, is passed on as written.
    const QHash<QString, QString> sample{{"NUMBER", "89161234567"}, {"APT", "12"}, {"FILE", "x"}, {"IMAGE", "fw.bin"},
                                         {"NEW", "1234"}, {"OPERATOR", "mts"},
                                         {"FLEET", "fleet.csv"}};
    // The first line gives the general form; the command lines follow it up to the line starting
    // "options:", and each line in that stretch is taken as one command.
    const QStringList lines = cli::usage().split(u'\n');
    QVERIFY(lines.first().startsWith(QStringLiteral("gsm-key [options] COMMAND [ARGS]")));
    int commands = 0;
    for (const QString& line : lines.mid(1)) {
        if (line.startsWith(QStringLiteral("options:")))
            break;
        // The syntax column is read from character 2 for 27 characters, so a command line must
        // keep its syntax within those columns and its description after them.
        const QString syntax = line.mid(2, 27).trimmed();
        QStringList args;
        for (QString word : syntax.split(u' ', Qt::SkipEmptyParts)) {
            // Brackets around optional arguments are dropped, so an optional argument such as
            // [APT] is filled in and parsed as well.
            word.remove(u'[').remove(u']');
            args << sample.value(word, word);
        }
        // apn does not parse without --modem and a key number, so they are added to its line.
        if (args.first() == QLatin1String("apn"))
            args << QStringList{"--modem", "--device-number", "89031112233"};
        const cli::Parsed p = cli::parse(args);
        QVERIFY2(p.outcome == cli::Outcome::Run, qPrintable(syntax + QStringLiteral(" -> ") + p.error));
        // The expected words are the syntax up to the first blank followed by '-', a capital
        // letter or '[': "numbers add NUMBER [APT]" gives "numbers add", which must equal the
        // words the parser found.
        QCOMPARE(p.command.words.join(u' '), syntax.section(QRegularExpression(QStringLiteral(" [-A-Z\\[]")), 0, 0));
        ++commands;
    }
    // 18 lines: probe, six numbers commands, three config, three fleet, password, apn, firmware
    // write, backup and restore; a command added without a help line, or a help line dropped,
    // breaks the count.
    QCOMPARE(commands, 18);
}

// The help lists the exit statuses the tool ends with, the ones a failed
// save (4) and a refused deletion (5) end with among them.
void CliOptionsTest::usageListsEveryExitStatus()
{
    const QString help = cli::usage();
    // Takes everything from the newline before the heading to the end of the help, so the status
    // table must come last.
    const QString table = help.mid(help.indexOf(QStringLiteral("\nexit status:\n")));
    QStringList statuses;
    // Splitting gives an empty piece before the leading newline, then the heading; mid(2) skips
    // both, and the first word of each remaining line is its status.
    for (const QString& line : table.split(u'\n').mid(2))
        statuses << line.trimmed().section(u' ', 0, 0);
    // Blank lines give empty first words and are removed here.
    statuses.removeAll(QString());
    // The statuses must appear in this order, and no other first word may stand in the table.
    QCOMPARE(statuses, (QStringList{"0", "1", "2", "3", "4", "5", "130"}));
    QVERIFY(table.contains(QStringLiteral("4    a file could not be written")));
    QVERIFY(table.contains(QStringLiteral("5    nothing changed: deletions need --delete")));
}

// The help names the defaults the options start with (see expected() above).
void CliOptionsTest::usageNamesTheDefaults()
{
    const QString help = cli::usage();
    // The help must name the same defaults expected() starts with: 9973 for the password and 2020
    // for the server port.
    QVERIFY(help.contains(QStringLiteral("  --password PASS            the key's password, default 9973; fleet check")));
    QVERIFY(help.contains(QStringLiteral("tear down; with --server-port P (2020), --modem-operator NAME,")));
    QVERIFY(help.contains(QStringLiteral("the report CSV; default \"отчет-YYYY-MM-DD-HHMMSS.csv\" beside FLEET")));
    // Any '%' left in the help fails, such as an unfilled %1 marker.
    QVERIFY(!help.contains(u'%'));
}

// Runs every slot under a QCoreApplication, with no GUI, since these tests open no window.
QTEST_GUILESS_MAIN(CliOptionsTest)
#include "test_cli_options.moc"
