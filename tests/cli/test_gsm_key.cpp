// The built gsm-key as a process against the simulator on a pseudo-terminal:
// every command on the cable, the main ones through the modem, with their
// stdout, stderr and exit status; usage errors and bad files that never open
// the port; a line where nobody answers; Ctrl-C during a modem link; and the
// settings file found beside the program.

#include "cli/cli_options.h"
#include "support/gsm_key_run.h"

#include "engine/files/backup_file.h"
#include "engine/files/conf_text.h"
#include "engine/serial/text_codec.h"
#include "engine/timeouts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray csv(const QStringList& rows)
{
    QByteArray out = kBom + QStringLiteral("Номер телефона;Номер кв.\r\n").toUtf8();
    for (const QString& r : rows)
        out += r.toUtf8() + "\r\n";
    return out;
}

const QStringList kDemoRows{"89161234567;12", "89031112233;45", "89264445566;7", "89057778899;128", "89998887766;300"};

}  // namespace

class GsmKeyTest : public QObject {
    Q_OBJECT
private slots:
    void helpAndVersionNeedNothing();
    void usageErrorsAndBadFilesNeverOpenThePort_data();
    void usageErrorsAndBadFilesNeverOpenThePort();
    void filesCheckedWithoutAKey();
    void fleetCheckedWithoutAKey();
    void aMissingBackupFolderIsMadeOnlyWhenAsked_data();
    void aMissingBackupFolderIsMadeOnlyWhenAsked();
    void nobodyAnswers();
    void everyCommandOnTheCable();
    void backupRestoreAndSyncOnTheCable();
    void anotherDeviceOnThePort_data();
    void anotherDeviceOnThePort();
    void firmwareThroughTheCable();
    void firmwareAgainstABootloaderThatFails_data();
    void firmwareAgainstABootloaderThatFails();
    void whatTheKeyHoldsGoesThroughTheFilesAndBack();
    void deletionsNeedDelete();
    void mainCommandsThroughTheModem();
    void runsBackToBackReadWholeLists_data();
    void runsBackToBackReadWholeLists();
    void ctrlCTearsTheModemLinkDown();
    void ctrlCDuringASilentCommand();
    void settingsFileBesideTheProgram();
};

void GsmKeyTest::helpAndVersionNeedNothing()
{
    // No port: a port that would fail loudly is given and never touched.
    const Run help = gsmKey({"--port", "/nonexistent/tty", "numbers", "read", "--help"});
    CHECK_RUN(help, 0);
    QCOMPARE(QString::fromUtf8(help.out), cli::usage());
    QCOMPARE(help.err, QString());
    const Run version = gsmKey({"--version"});
    CHECK_RUN(version, 0);
    QVERIFY2(version.out.startsWith("gsm-key "), version.out.constData());
}

void GsmKeyTest::usageErrorsAndBadFilesNeverOpenThePort_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("fileName");  // written for the command, "" none
    QTest::addColumn<QByteArray>("fileBytes");
    QTest::addColumn<QString>("error");     // the one line on stderr; "" any one line
    QTest::newRow("no command") << QStringList{} << "" << QByteArray() << "Не указана команда. Список команд и ключей: gsm-key --help";
    QTest::newRow("unknown command") << QStringList{"numbers", "count"} << "" << QByteArray()
                                     << "Неизвестная команда \"numbers count\"";
    QTest::newRow("a number of ten digits") << QStringList{"numbers", "add", "8916123456"} << "" << QByteArray() << "";
    QTest::newRow("erase unconfirmed") << QStringList{"numbers", "erase"} << "" << QByteArray() << "";
    QTest::newRow("apn on the cable") << QStringList{"apn", "mts"} << "" << QByteArray() << "";
    QTest::newRow("configuration file of 59 bytes")
        << QStringList{"config", "write", "@"} << "short.fcd" << QByteArray(59, '\0') << "";
    QTest::newRow("backup that is no backup") << QStringList{"restore", "@"} << "key.json" << QByteArray("{\"a\":1}") << "";
    QTest::newRow("list with a bad line, no --yes") << QStringList{"numbers", "sync", "@"} << "list.csv"
                                                    << csv({"89161234567;1", "12345;2"}) << "";
    QTest::newRow("missing list") << QStringList{"numbers", "sync", "@"} << "" << QByteArray() << "";
    QTest::newRow("firmware that is a configuration")
        << QStringList{"firmware", "write", "@"} << "settings.fcd" << QByteArray(60, '\0') << "";
    QTest::newRow("firmware that is a backup") << QStringList{"firmware", "write", "@"} << "key.bin"
                                               << QByteArray("{\n    \"format\": \"gsm-key-backup\"\n}\n")
                                               << "Это не файл прошивки: в файле @ текст";
    QTest::newRow("a new password of five digits") << QStringList{"password", "12345"} << "" << QByteArray()
                                                   << "Новый пароль \"12345\": нужно от 1 до 4 цифр";
    QTest::newRow("backup into a missing folder") << QStringList{"backup", "-o", "@/missing/key.json"} << "" << QByteArray()
                                                  << "";
    // A fleet run checks its files, its folder and its earlier report first.
    QTest::newRow("fleet with a bad line") << QStringList{"fleet", "sync", "@", "--no-backup"} << "fleet.csv"
                                           << QByteArray("А;89031234567;9973;;\r\nБ;8903123;9973;;\r\n") << "";
    QTest::newRow("fleet backup into a missing folder")
        << QStringList{"fleet", "backup", "@", "-d", "@/missing"} << "fleet.csv"
        << QByteArray("А;89031234567;9973;;\r\n") << "";
    QTest::newRow("fleet, a site it does not have") << QStringList{"fleet", "backup", "@", "-d", "@/", "--only", "Б"}
                                                    << "fleet.csv" << QByteArray("А;89031234567;9973;;\r\n") << "";
    QTest::newRow("fleet, an earlier report that is no report")
        << QStringList{"fleet", "backup", "@", "-d", "@/", "--only-failed", "@"} << "fleet.csv"
        << QByteArray("А;89031234567;9973;;\r\n") << "";
}

void GsmKeyTest::usageErrorsAndBadFilesNeverOpenThePort()
{
    QFETCH(QStringList, args);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, fileBytes);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString file = fileName.isEmpty() ? dir.filePath(QStringLiteral("absent.csv")) : writeFile(dir, fileName, fileBytes);
    for (QString& a : args) {
        if (a == QLatin1String("@"))
            a = file;
        else if (a.startsWith(u'@'))
            a = dir.path() + a.mid(1);
    }
    // A port that does not exist: touching it would say so and end with 3.
    const Run r = gsmKey(QStringList{"--port", dir.filePath(QStringLiteral("no-such-tty"))} + args);
    CHECK_RUN(r, 2);
    QVERIFY2(!r.err.contains(QStringLiteral("Порт")), qPrintable(r.err));
    QCOMPARE(r.out, QByteArray());
    if (!error.isEmpty())
        QCOMPARE(r.errLines(), QStringList{QString(error).replace(u'@', file)});
    else if (fileName != QLatin1String("list.csv") && fileName != QLatin1String("fleet.csv"))
        QCOMPARE(r.errLines().size(), 1);
}

void GsmKeyTest::filesCheckedWithoutAKey()
{
    QTemporaryDir dir;
    // A good file gives its counts alone, the refused lines' count too.
    const QString good = writeFile(dir, "good.csv", csv(kDemoRows));
    const Run checkedGood = gsmKey({"numbers", "check", good});
    CHECK_RUN(checkedGood, 0);
    QCOMPARE(QString::fromUtf8(checkedGood.out), QStringLiteral("Файл %1: 5 номеров, 0 строк с ошибками\n").arg(good));
    QCOMPARE(checkedGood.err, QString());
    const QString bad = writeFile(dir, "bad.csv", csv({"89161234567;1", "12345;2", "89031112233;x"}));
    const Run checked = gsmKey({"numbers", "check", bad});
    CHECK_RUN(checked, 2);
    const QStringList problems = QString::fromUtf8(checked.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(problems.size(), 3);
    QVERIFY2(problems[0].startsWith(QStringLiteral("Файл %1, строка 3:").arg(bad)), qPrintable(problems[0]));
    QVERIFY2(problems[1].startsWith(QStringLiteral("Файл %1, строка 4:").arg(bad)), qPrintable(problems[1]));
    QCOMPARE(problems[2], QStringLiteral("Файл %1: 1 номер, 2 строки с ошибками").arg(bad));
    // A building's sheet as a spreadsheet saves it: its title rows are no
    // bad lines, the apartment comes first, a flat has two telephones.
    const QString sheet = writeFile(dir, "sheet.csv",
                                    toWire(QStringLiteral("Дом 5, корп. 2, подъезд 1 — список;;;\r\n;;;\r\n"
                                                          "Кв.;Телефон 1;Телефон 2;ФИО\r\n"
                                                          "12;89161234567.0;89031112233;Ивановы\r\n")));
    const Run checkedSheet = gsmKey({"numbers", "check", sheet});
    CHECK_RUN(checkedSheet, 0);
    QCOMPARE(QString::fromUtf8(checkedSheet.out),
             QStringLiteral("Файл %1: 2 номера, 0 строк с ошибками, пропущена 1 строка над заголовком\n").arg(sheet));
    // A file that is no list at all has its one line.
    const Run missing = gsmKey({"numbers", "check", dir.filePath(QStringLiteral("none.csv"))});
    CHECK_RUN(missing, 2);
    QCOMPARE(QString::fromUtf8(missing.out),
             QStringLiteral("Файл %1: не найден\n").arg(dir.filePath(QStringLiteral("none.csv"))));

    QByteArray block(60, '\0');
    block[3] = 1;
    const Run shown = gsmKey({"config", "show", writeFile(dir, "k.fcd", block)});
    CHECK_RUN(shown, 0);
    QCOMPARE(QString::fromUtf8(shown.out).split(u'\n', Qt::SkipEmptyParts), conf_text::lines(block));
    QCOMPARE(gsmKey({"config", "show", writeFile(dir, "short.fcd", block.left(59))}).status, 2);
}

void GsmKeyTest::fleetCheckedWithoutAKey()
{
    QTemporaryDir dir;
    QVERIFY(!writeFile(dir, "lenina5-1.csv", csv(kDemoRows)).isEmpty());
    // Its lines 3 and 5 are bad (the header is line 1).
    QVERIFY(!writeFile(dir, "lenina5-2.csv", csv({"89161234567;1", "8916;2", "89031112233;3", "89031112234;x"})).isEmpty());
    QVERIFY(!writeFile(dir, "lenina5.fcd", QByteArray(60, '\0')).isEmpty());
    const QByteArray header = kBom + QStringLiteral("Объект;Номер ключа;Пароль;Список номеров;Конфигурация\r\n").toUtf8();
    // A port that does not exist: touching it would say so.
    const QStringList port{"--port", dir.filePath(QStringLiteral("no-such-tty"))};

    const QString good = writeFile(dir, "fleet.csv",
                                   header + QStringLiteral("ул. Ленина 5/2, под. 1;89031234567;9973;lenina5-1.csv;\r\n"
                                                           "ул. Ленина 5/2, под. 2;+7 903 123-45-68;;lenina5-1.csv;lenina5.fcd\r\n")
                                                .toUtf8());
    const Run checkedGood = gsmKey(port + QStringList{"fleet", "check", good, "--password", "0042"});
    CHECK_RUN(checkedGood, 0);
    QCOMPARE(QString::fromUtf8(checkedGood.out), QStringLiteral("Файл объектов %1: 2 объекта, 0 строк с ошибками\n").arg(good));
    QCOMPARE(checkedGood.err, QString());

    // A device number given twice is said, and the file still passes: keys
    // leave the factory with number 1.
    const QString twice = writeFile(dir, "twice.csv",
                                    kBom + QStringLiteral("Объект;Номер устройства;Номер ключа\r\n"
                                                          "Дом 1;1;89031234567\r\nДом 2;1;89031234568\r\n")
                                               .toUtf8());
    const Run checkedTwice = gsmKey(port + QStringList{"fleet", "check", twice});
    CHECK_RUN(checkedTwice, 0);
    QCOMPARE(QString::fromUtf8(checkedTwice.out).split(u'\n', Qt::SkipEmptyParts),
             (QStringList{"Строка 3: номер устройства 1 уже указан в строке 2 — ключи с одним номером не различить",
                          QStringLiteral("Файл объектов %1: 2 объекта, 0 строк с ошибками").arg(twice)}));

    // The fleet file's own lines, and under the line that names it, the bad
    // lines of a list with that list's name and lines.
    const QString bad = writeFile(dir, "bad-fleet.csv",
                                  header + QStringLiteral("ул. Ленина 5/2, под. 1;89031234567;973;lenina5-1.csv;\r\n"
                                                          "ул. Ленина 5/2, под. 2;89031234567;4521;lenina5-2.csv;\r\n"
                                                          "ул. Ленина 5/2, под. 3;89031234569;4521;none.csv;lenina5.fcd\r\n"
                                                          "ул. Ленина 5/2, под. 4;89031234570;;;\r\n")
                                               .toUtf8());
    const Run checked = gsmKey(port + QStringList{"fleet", "check", bad});
    CHECK_RUN(checked, 2);
    QCOMPARE(QString::fromUtf8(checked.out).split(u'\n', Qt::SkipEmptyParts),
             (QStringList{"Строка 2: в пароле \"973\" 3 цифры, а нужно 4 — возможно, потерян ведущий ноль",
                          "Строка 3: номер ключа 89031234567 уже указан в строке 2",
                          "Файл lenina5-2.csv, строка 3: в номере \"8916\" 4 цифры, а нужно 11",
                          "Файл lenina5-2.csv, строка 5: номер квартиры \"x\" должен быть числом от 0 до 65535",
                          "Строка 4: файл списка номеров none.csv: не найден",
                          QStringLiteral("Файл объектов %1: 1 объект, 3 строки с ошибками").arg(bad)}));
    QCOMPARE(checked.err, QString());

    // A file that is no fleet at all has its one line.
    const QString missing = dir.filePath(QStringLiteral("none.csv"));
    const Run none = gsmKey(port + QStringList{"fleet", "check", missing});
    CHECK_RUN(none, 2);
    QCOMPARE(QString::fromUtf8(none.out), QStringLiteral("Файл %1: не найден\n").arg(missing));
    QCOMPARE(none.err, QString());
}

void GsmKeyTest::aMissingBackupFolderIsMadeOnlyWhenAsked_data()
{
    QTest::addColumn<QStringList>("args");   // "@" the fleet file, "@/..." in its folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("line");       // the line on stderr that says what became of the folder
    QTest::addColumn<bool>("made");          // @/share/copies is there afterwards
    const QString missing = QStringLiteral("Нет папки для резервных копий @/share/copies. Если это сетевая папка, "
                                           "подключите ее; новую папку создаст ключ --create-dir");
    // A share not mounted: no key is called, the port is not touched.
    QTest::newRow("missing") << QStringList{"fleet", "backup", "@", "-d", "@/share/copies"} << 2 << missing << false;
    QTest::newRow("missing, sync") << QStringList{"fleet", "sync", "@", "-d", "@/share/copies"} << 2 << missing << false;
    // Made, parents too; the run then goes on to the port, which is not there.
    QTest::newRow("made") << QStringList{"fleet", "backup", "@", "-d", "@/share/copies", "--create-dir", "--modem-wait", "0"}
                          << 3 << QStringLiteral("Создана папка для резервных копий @/share/copies") << true;
    // A run refused for something else makes no folder.
    QTest::newRow("refused for another reason")
        << QStringList{"fleet", "backup", "@", "-d", "@/share/copies", "--create-dir", "--only", "Б"} << 2
        << QStringLiteral("Объект \"Б\" не найден в файле объектов") << false;
    QTest::newRow("a file in its place")
        << QStringList{"fleet", "backup", "@", "-d", "@/fleet.csv", "--create-dir"} << 2
        << QStringLiteral("Папка для резервных копий @/fleet.csv — это файл, а не папка") << false;
}

void GsmKeyTest::aMissingBackupFolderIsMadeOnlyWhenAsked()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, line);
    QFETCH(bool, made);
    QTemporaryDir dir;
    const QString fleet = writeFile(dir, "fleet.csv", QByteArray("А;89031234567;9973;;\r\n"));
    for (QString& a : args)
        a = a == QLatin1String("@") ? fleet : a.replace(u'@', dir.path());
    const Run r = gsmKey(QStringList{"--port", dir.filePath(QStringLiteral("no-such-tty"))} + args);
    CHECK_RUN(r, status);
    line.replace(u'@', dir.path());
    QVERIFY2(r.errLines().contains(line), qPrintable(r.err));
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("share/copies"))).isDir(), made);
    // The port is opened only once the folder is there.
    QCOMPARE(r.err.contains(QStringLiteral("no-such-tty")), made);
}

void GsmKeyTest::nobodyAnswers()
{
    // A pseudo-terminal of our own, silent: the probe goes out at once, and
    // the search ends after --wait.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString slave = QString::fromLocal8Bit(::ptsname(master));
    const Run r = gsmKey({"--port", slave, "--wait", "1.5", "probe"});
    CHECK_RUN(r, 3);
    QCOMPARE(r.errLines(), QStringList{QStringLiteral("На порту %1 никто не ответил за 1,5 секунды").arg(slave)});
    QVERIFY2(r.ms >= 1500 && r.ms < 4000, qPrintable(QString::number(r.ms)));
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[256];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    ::close(master);
    QVERIFY(n > 0);
    // The first probe at once and one a second later; nothing else.
    QCOMPARE(QByteArray(buffer, int(n)), QByteArray("AT\rCONFOAT\rCONFO"));
}

void GsmKeyTest::everyCommandOnTheCable()
{
    std::unique_ptr<SimProcess> sim(startSim({"--demo", "--capacity", "6"}));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    QTemporaryDir dir;

    const Run probe = gsmKey(withPort(*sim, {"probe"}));
    CHECK_RUN(probe, 0);
    QCOMPARE(probe.out, QByteArray("key\n"));
    QVERIFY2(probe.ms < 2000, qPrintable(QString::number(probe.ms)));  // no second's wait before the probe

    const Run read = gsmKey(withPort(*sim, {"numbers", "read"}));
    CHECK_RUN(read, 0);
    QCOMPARE(read.out, csv(kDemoRows));
    // Read twice: a list is taken only when two reads agree.
    // Each read ends twice in the log: with its last frame, and with the
    // key's "READOK" that answers that frame's acknowledgement.
    QCOMPARE(read.errLines(), (QStringList{"Соединение установлено", "Идет чтение номеров. Ждите...",
                                           "Чтение номеров завершено", "Чтение номеров завершено",
                                           "Список считывается еще раз для проверки", "Идет чтение номеров. Ждите...",
                                           "Чтение номеров завершено", "Чтение номеров завершено"}));
    QVERIFY(!read.err.contains(u'\r'));  // no progress line on a pipe

    CHECK_RUN(gsmKey(withPort(*sim, {"numbers", "add", "+7 (900) 111-22-33"})), 0);
    const Run full = gsmKey(withPort(*sim, {"numbers", "add", "89001112234", "5"}));
    CHECK_RUN(full, 1);
    QVERIFY(full.errLines().contains(QStringLiteral("Номер не добавлен. Нет свободного места")));
    CHECK_RUN(gsmKey(withPort(*sim, {"numbers", "delete", "89031112233"})), 0);
    const Run missing = gsmKey(withPort(*sim, {"numbers", "delete", "89031112233"}));
    CHECK_RUN(missing, 1);
    QVERIFY(missing.errLines().contains(QStringLiteral("Номер не найден")));
    const QString listPath = dir.filePath(QStringLiteral("list.csv"));
    const Run saved = gsmKey(withPort(*sim, {"numbers", "read", "-o", listPath}));
    CHECK_RUN(saved, 0);
    QCOMPARE(saved.out, QByteArray());
    // Without an apartment the number went alone: the key keeps apartment 0.
    QCOMPARE(readFile(listPath), csv({"89161234567;12", "89264445566;7", "89057778899;128", "89998887766;300",
                                      "89001112233;0"}));

    // The configuration: read, written back changed (with the key's password
    // in place of the file's), read again.
    const QString fcd = dir.filePath(QStringLiteral("key.fcd"));
    CHECK_RUN(gsmKey(withPort(*sim, {"config", "read", "-o", fcd})), 0);
    QByteArray block = readFile(fcd);
    QCOMPARE(block.size(), 60);
    block[0] = 0x11;  // a password the key does not have
    block[1] = 0x22;
    block[13] = 99;   // disarm delay
    writeFile(dir, QStringLiteral("changed.fcd"), block);
    CHECK_RUN(gsmKey(withPort(*sim, {"config", "write", dir.filePath(QStringLiteral("changed.fcd"))})), 0);
    CHECK_RUN(gsmKey(withPort(*sim, {"config", "read", "-o", fcd})), 0);
    const QByteArray back = readFile(fcd);
    QCOMPARE(back.mid(2), block.mid(2));
    QCOMPARE(back.left(2), QByteArray("\xF5\x26", 2));  // 9973

    const Run wrong = gsmKey(withPort(*sim, {"--password", "1234", "numbers", "read"}));
    CHECK_RUN(wrong, 1);
    QCOMPARE(wrong.errLines().count(QStringLiteral("Пароль не верный")), 1);
    QCOMPARE(wrong.out, QByteArray());

    CHECK_RUN(gsmKey(withPort(*sim, {"password", "4321"})), 0);
    CHECK_RUN(gsmKey(withPort(*sim, {"numbers", "erase", "--yes"})), 1);  // the old password no longer works
    CHECK_RUN(gsmKey(withPort(*sim, {"--password", "4321", "numbers", "erase", "--yes"})), 0);
    const Run empty = gsmKey(withPort(*sim, {"--password", "4321", "numbers", "read"}));
    CHECK_RUN(empty, 0);
    QCOMPARE(empty.out, csv({}));
    // Every run ended as the window's close does.
    QTRY_COMPARE_WITH_TIMEOUT(sim->log().count(QStringLiteral("configurator said goodbye")), 15, 3000);
}

void GsmKeyTest::backupRestoreAndSyncOnTheCable()
{
    std::unique_ptr<SimProcess> sim(startSim({"--demo"}));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.json"));
    const QString second = dir.filePath(QStringLiteral("second.json"));
    CHECK_RUN(gsmKey(withPort(*sim, {"backup", "-o", first})), 0);
    CHECK_RUN(gsmKey(withPort(*sim, {"numbers", "erase", "--yes"})), 0);
    // An empty key: the configuration is made different too.
    QByteArray plain(60, '\0');
    plain[3] = 1;
    CHECK_RUN(gsmKey(withPort(*sim, {"config", "write", writeFile(dir, "plain.fcd", plain)})), 0);
    const Run restore = gsmKey(withPort(*sim, {"restore", first}));
    CHECK_RUN(restore, 0);
    QCOMPARE(restore.errLines().last(), QStringLiteral("Ключ совпадает с копией"));
    CHECK_RUN(gsmKey(withPort(*sim, {"backup", "-o", second})), 0);
    const backup::ReadResult a = backup::read(first);
    const backup::ReadResult b = backup::read(second);
    QVERIFY(a.ok() && b.ok());
    QCOMPARE(b.backup.numbers, a.backup.numbers);
    QCOMPARE(b.backup.block, a.backup.block);
    QCOMPARE(a.backup.numbers.size(), 5);
    QCOMPARE(a.backup.port, sim->ptyPath());

    // A building's list: one moved, one gone, one new, one line with a problem.
    const QString list = writeFile(dir, "building.csv",
                                   csv({"89161234567;12", "89031112233;46", "89264445566;7", "89057778899;128",
                                        "89005554433;9", "bad;1"}));
    CHECK_RUN(gsmKey(withPort(*sim, {"numbers", "sync", list})), 2);
    // One number would go: without --delete the plan is printed and nothing changes.
    const Run asked = gsmKey(withPort(*sim, {"numbers", "sync", list, "--yes"}));
    CHECK_RUN(asked, 5);
    QCOMPARE(asked.errLines().mid(asked.errLines().size() - 4),
             (QStringList{"В ключе будет удален 1 номер, добавлен 1 номер, изменится квартира у 1 номера",
                          "Удаляется 89998887766 кв. 300",
                          "Синхронизация не начата: удаление номеров не подтверждено, ключ не изменен",
                          "Чтобы удалить эти номера из ключа, добавьте ключ --delete"}));
    QCOMPARE(asked.errLines().count(QStringLiteral("Идет удаление номера. Ждите...")), 0);
    const Run sync = gsmKey(withPort(*sim, {"numbers", "sync", list, "--yes", "--delete"}));
    CHECK_RUN(sync, 0);
    QCOMPARE(sync.errLines().last(), QStringLiteral("Список в ключе совпадает с файлом: 5 номеров"));
    QCOMPARE(sync.errLines().count(QStringLiteral("Номер удален")), 2);    // the one gone, the one moved
    QCOMPARE(sync.errLines().count(QStringLiteral("Номер добавлен")), 2);  // the one moved, the new one
    const Run again = gsmKey(withPort(*sim, {"numbers", "sync", list, "--yes"}));
    CHECK_RUN(again, 0);
    QCOMPARE(again.errLines().count(QStringLiteral("Идет удаление номера. Ждите...")), 0);
    QCOMPARE(again.errLines().count(QStringLiteral("Идет добавление номера. Ждите...")), 0);
}

void GsmKeyTest::anotherDeviceOnThePort_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("modem");      // the job asks for the modem
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("lastLine");  // %1: the port
    QTest::newRow("the key after a stray prompt") << QStringList{"--demo", "--stray-prompt"} << false << 0
                                                  << "Ключ совпадает с копией";
    QTest::newRow("the bootloader") << QStringList{"--role", "bootloader"} << false << 3
                                    << "На порту %1 отвечает загрузчик, а не ключ";
    QTest::newRow("a modem where the key is wanted") << QStringList{"--role", "modem"} << false << 3
                                                     << "На порту %1 отвечает модем, а не ключ";
    QTest::newRow("the key where a modem is wanted") << QStringList{} << true << 3
                                                     << "На порту %1 отвечает ключ, а не модем";
}

// A restore meets who answers the probe: a lone ">" before the key's word
// does not stop it; another device on the port is no usage error (status
// 2 is for a bad command line, the port untouched) but the key not
// answering there.
void GsmKeyTest::anotherDeviceOnThePort()
{
    QFETCH(QStringList, simArgs);
    QFETCH(bool, modem);
    QFETCH(int, status);
    QFETCH(QString, lastLine);
    std::unique_ptr<SimProcess> sim(startSim(simArgs));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    QTemporaryDir dir;
    backup::Backup b;
    b.numbers = {{"89161234567", 12}, {"89001112233", 700}};
    b.block = QByteArray(60, '\0');
    b.block[0] = char(0xF5);  // the key's password, 9973
    b.block[1] = char(0x26);
    b.block[3] = 1;
    b.taken = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    b.port = sim->ptyPath();
    const QString path = dir.filePath(QStringLiteral("копия.json"));
    QVERIFY(backup::write(path, b).isEmpty());
    const Run r = gsmKey(withPort(*sim, {"restore", path, "--delete"}, modem));
    CHECK_RUN(r, status);
    QCOMPARE(r.errLines().constLast(), QString(lastLine).replace(QStringLiteral("%1"), sim->ptyPath()));
    if (status == 0) {
        const QString again = dir.filePath(QStringLiteral("после.json"));
        CHECK_RUN(gsmKey(withPort(*sim, {"backup", "-o", again})), 0);
        const backup::ReadResult after = backup::read(again);
        QVERIFY2(after.ok(), qPrintable(after.error));
        QCOMPARE(after.backup.numbers, b.numbers);
    }
}

// A key holding a short number, a number twice and apartments above 999: a
// list read and a backup keep them, a sync and a restore of those files send
// none of them and say so; a number a spreadsheet wrote as "79161234567" goes
// out as the key lists it, and the next sync finds it.
void GsmKeyTest::whatTheKeyHoldsGoesThroughTheFilesAndBack()
{
    QTemporaryDir dir;
    const QString state = writeFile(dir, "key.txt", "9161234567 12\n9264 7\n9031112233 1182\n9161234567 13\n");
    std::unique_ptr<SimProcess> sim(startSim({"--numbers", state}));
    QVERIFY2(sim->started(), qPrintable(sim->error()));

    const QString list = dir.filePath(QStringLiteral("list.csv"));
    CHECK_RUN(gsmKey(withPort(*sim, {"numbers", "read", "-o", list})), 0);
    const QByteArray marked = kBom + QStringLiteral("Номер телефона;Номер кв.;Примечание\r\n89161234567;12\r\n"
                                                    "89264;7;не передается: номер короче 11 цифр\r\n89031112233;1182\r\n"
                                                    "89161234567;13;не передается: номер записан еще раз\r\n")
                                         .toUtf8();
    QCOMPARE(readFile(list), marked);
    CHECK_RUN(gsmKey({"numbers", "check", list}), 0);
    const QStringList named{"Номер короче 11 цифр: в ключе запись 89264 кв. 7: не передается",
                            "Номер записан еще раз: в ключе запись 89161234567 кв. 13: не передается"};
    const Run sync = gsmKey(withPort(*sim, {"numbers", "sync", list}));
    CHECK_RUN(sync, 1);
    for (const QString& line : named + QStringList{"Список в ключе отличается от файла: 2 записи не передаются"})
        QVERIFY2(sync.errLines().contains(line), qPrintable(line + QStringLiteral("\n") + sync.err));
    QVERIFY2(!sync.err.contains(QStringLiteral("Идет удаление номера")) && !sync.err.contains(QStringLiteral("Идет добавление")),
             qPrintable(sync.err));

    const QString saved = dir.filePath(QStringLiteral("key.json"));
    CHECK_RUN(gsmKey(withPort(*sim, {"backup", "-o", saved})), 0);
    const backup::ReadResult b = backup::read(saved);
    QVERIFY2(b.ok(), qPrintable(b.error));
    QCOMPARE(b.backup.numbers, (QList<KeyNumber>{{"89161234567", 12}, {"89264", 7}, {"89031112233", 1182},
                                                 {"89161234567", 13}}));
    // The restore erases the key: its short number would be gone.
    const Run refused = gsmKey(withPort(*sim, {"restore", saved}));
    CHECK_RUN(refused, 5);
    QVERIFY2(refused.errLines().contains(QStringLiteral("Удаляется 89264 кв. 7")), qPrintable(refused.err));
    const Run restore = gsmKey(withPort(*sim, {"restore", saved, "--delete"}));
    CHECK_RUN(restore, 1);
    QVERIFY2(restore.errLines().contains(QStringLiteral("Ключ отличается от копии: 2 записи не передаются")), qPrintable(restore.err));
    QVERIFY2(restore.errLines().contains(QStringLiteral("Номер короче 11 цифр: в копии запись 89264 кв. 7: не передается")),
             qPrintable(restore.err));
    QTRY_VERIFY_WITH_TIMEOUT(sim->log().contains(QStringLiteral("number 89031112233 added, apartment 1182")), 3000);
    const Run after = gsmKey(withPort(*sim, {"numbers", "read"}));
    CHECK_RUN(after, 0);
    QCOMPARE(after.out, csv({"89161234567;12", "89031112233;1182"}));

    // A spreadsheet's "79161234567": sent as the 8 form, found by the next sync.
    const QString sevens = writeFile(dir, "sevens.csv", csv({"79161234567;12", "89031112233;1182", "79057778899;65535"}));
    const Run added = gsmKey(withPort(*sim, {"numbers", "sync", sevens}));
    CHECK_RUN(added, 0);
    QCOMPARE(added.errLines().last(), QStringLiteral("Список в ключе совпадает с файлом: 3 номера"));
    QTRY_VERIFY_WITH_TIMEOUT(sim->log().contains(QStringLiteral("number 89057778899 added, apartment 65535")), 3000);
    const Run again = gsmKey(withPort(*sim, {"numbers", "sync", sevens}));
    CHECK_RUN(again, 0);
    QVERIFY2(!again.err.contains(QStringLiteral("Идет удаление номера")) && !again.err.contains(QStringLiteral("Идет добавление")),
             qPrintable(again.err));
    CHECK_RUN(gsmKey(withPort(*sim, {"numbers", "delete", "79057778899"})), 0);
    CHECK_RUN(gsmKey(withPort(*sim, {"numbers", "add", "7 905 777-88-99", "1000"})), 0);
    QTRY_VERIFY_WITH_TIMEOUT(sim->log().contains(QStringLiteral("number 89057778899 added, apartment 1000")), 3000);
}

// A sync that would delete numbers, and a restore that would lose some,
// read the key and print the plan: the numbers to go, the first 20 of them
// and how many more; nothing changes without --delete (exit status 5).
void GsmKeyTest::deletionsNeedDelete()
{
    std::unique_ptr<SimProcess> sim(startSim({"--fill", "25"}));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    QTemporaryDir dir;
    const QString one = writeFile(dir, "one.csv", csv({"89000000000;1", "89001112233;5"}));
    const Run asked = gsmKey(withPort(*sim, {"numbers", "sync", one, "--yes"}));
    CHECK_RUN(asked, 5);
    const QStringList lines = asked.errLines();
    const qsizetype head = lines.indexOf(QStringLiteral("В ключе будет удалено 24 номера, добавлен 1 номер"));
    QVERIFY2(head >= 0, qPrintable(asked.err));
    QCOMPARE(lines.at(head + 1), QStringLiteral("Удаляется 89000007919 кв. 2"));
    QCOMPARE(lines.at(head + 20), QStringLiteral("Удаляется 89000158380 кв. 21"));
    QCOMPARE(lines.at(head + 21), QStringLiteral("и еще 4 номера"));
    QCOMPARE(lines.at(head + 22), QStringLiteral("Синхронизация не начата: удаление номеров не подтверждено, ключ не изменен"));
    QVERIFY(!asked.err.contains(QStringLiteral("Идет удаление номера")));
    const Run read = gsmKey(withPort(*sim, {"numbers", "read"}));
    CHECK_RUN(read, 0);
    QCOMPARE(read.out.count('\n'), 26);  // the header and the 25 numbers, untouched

    const Run sync = gsmKey(withPort(*sim, {"numbers", "sync", one, "--delete"}));
    CHECK_RUN(sync, 0);
    QCOMPARE(sync.errLines().count(QStringLiteral("Номер удален")), 24);
    QCOMPARE(sync.errLines().last(), QStringLiteral("Список в ключе совпадает с файлом: 2 номера"));
}

void GsmKeyTest::firmwareThroughTheCable()
{
    QTemporaryDir dir;
    QByteArray image(1000, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 31 + 7);
    const QString path = writeFile(dir, "image.bin", image);
    const QString received = dir.filePath(QStringLiteral("received.bin"));
    SimProcess sim({"--role", "bootloader", "--gap", "0", "--reply-delay", "5", "--prompt-interval", "200",
                    "--image-out", received});
    QVERIFY2(sim.started(), qPrintable(sim.error()));
    const Run r = gsmKey({"--port", sim.ptyPath(), "firmware", "write", path});
    CHECK_RUN(r, 0);
    // Done once the key, on its new program, answers the probe.
    QCOMPARE(r.errLines(), (QStringList{"Идет программирование. Ждите...", "Конец передачи отправлен. Ожидается ответ ключа...",
                                        "Соединение установлено", "Программирование завершено, ключ отвечает"}));
    QVERIFY(!r.err.contains(u'\r'));
    // The simulator writes what it received once it has read the end marker,
    // which may be after the tool has ended.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(received).left(1000), image, 5000);
    // The key's application answers afterwards.
    const Run probe = gsmKey({"--port", sim.ptyPath(), "probe"});
    CHECK_RUN(probe, 0);
    QCOMPARE(probe.out, QByteArray("key\n"));
}

void GsmKeyTest::firmwareAgainstABootloaderThatFails_data()
{
    // The simulated bootloader's fault, and how the tool ends.
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("last");  // the last lines on stderr
    const QString stoppedNothing = QStringLiteral("Программирование остановлено: прошивка в ключ не записывалась. "
                                                  "Запустите firmware write снова");
    QTest::newRow("@ to every packet") << QStringList{"--fail-checksum", "1000000"} << 1
                                       << QStringList{"Загрузчик не принимает блок 1: программирование остановлено", stoppedNothing};
    QTest::newRow("block 2 for ever") << QStringList{"--refuse-block", "1"} << 1
                                      << QStringList{"Загрузчик не принимает блок 2: программирование остановлено",
                                                     "Программирование остановлено: записано 128 байт из 1000, прошивка в "
                                                     "ключе неполная. Запустите firmware write снова"};
    QTest::newRow("end marker lost") << QStringList{"--lose-end-marker"} << 3
                                     << QStringList{"Конец передачи отправлен. Ожидается ответ ключа...",
                                                    "Конец передачи отправлен; ключ не ответил за 2 секунды — проверьте его подключением"};
}

void GsmKeyTest::firmwareAgainstABootloaderThatFails()
{
    QFETCH(QStringList, fault);
    QFETCH(int, status);
    QFETCH(QStringList, last);
    QTemporaryDir dir;
    QByteArray image(1000, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 29 + 3);
    const QString path = writeFile(dir, "image.bin", image);
    SimProcess sim(QStringList{"--role", "bootloader", "--gap", "0", "--reply-delay", "5", "--prompt-interval", "200"} + fault);
    QVERIFY2(sim.started(), qPrintable(sim.error()));
    const Run r = gsmKey({"--port", sim.ptyPath(), "--wait", "2", "firmware", "write", path});
    CHECK_RUN(r, status);
    QCOMPARE(r.errLines().mid(r.errLines().size() - last.size()), last);
    QVERIFY2(!r.err.contains(QStringLiteral("Программирование завершено")), qPrintable(r.err));
    // Nothing but the bootloader's own protocol and the probe went to it:
    // the goodbye of a modem has nothing to close on a cable.
    QTRY_VERIFY_WITH_TIMEOUT(!sim.log().isEmpty(), 5000);
    QVERIFY2(!sim.log().contains(QStringLiteral("AT+C")), qPrintable(sim.log()));
}

void GsmKeyTest::mainCommandsThroughTheModem()
{
    std::unique_ptr<SimProcess> sim(startSim({"--role", "modem", "--demo"}));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    QTemporaryDir dir;
    const Run probe = gsmKey(withPort(*sim, {"probe"}));
    CHECK_RUN(probe, 0);
    QCOMPARE(probe.out, QByteArray("modem\n"));
    // The key asked for on a modem's port: the key did not answer there.
    const Run noKey = gsmKey(withPort(*sim, {"numbers", "read"}));
    CHECK_RUN(noKey, 3);
    QCOMPARE(noKey.errLines().constLast(), QStringLiteral("На порту %1 отвечает модем, а не ключ").arg(sim->ptyPath()));

    const Run read = gsmKey(withPort(*sim, {"numbers", "read"}, true));
    CHECK_RUN(read, 0);
    QCOMPARE(read.out, csv(kDemoRows));
    const QStringList lines = read.errLines();
    QVERIFY(lines.contains(QStringLiteral("Сервер запущен")));
    QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"Устройство разъединено", "Сервер остановлен"}));

    const QString first = dir.filePath(QStringLiteral("first.json"));
    const QString second = dir.filePath(QStringLiteral("second.json"));
    CHECK_RUN(gsmKey(withPort(*sim, {"backup", "-o", first}, true)), 0);
    CHECK_RUN(gsmKey(withPort(*sim, {"numbers", "erase", "--yes"}, true)), 0);
    CHECK_RUN(gsmKey(withPort(*sim, {"restore", first}, true)), 0);
    CHECK_RUN(gsmKey(withPort(*sim, {"backup", "-o", second}, true)), 0);
    QCOMPARE(backup::read(second).backup.numbers, backup::read(first).backup.numbers);
    QCOMPARE(backup::read(second).backup.block, backup::read(first).backup.block);

    // A one-line list into a key of five deletes four: only with --delete.
    const QString oneLine = writeFile(dir, "l.csv", csv({"89161234567;1"}));
    const Run asked = gsmKey(withPort(*sim, {"numbers", "sync", oneLine}, true));
    CHECK_RUN(asked, 5);
    QVERIFY2(asked.errLines().contains(QStringLiteral("В ключе будет удалено 4 номера, добавлено 0 номеров, изменится "
                                                      "квартира у 1 номера")),
             qPrintable(asked.err));
    QCOMPARE(backup::read(second).backup.numbers.size(), 5);
    const Run sync = gsmKey(withPort(*sim, {"numbers", "sync", oneLine, "--delete"}, true));
    CHECK_RUN(sync, 0);
    QCOMPARE(sync.errLines().at(sync.errLines().size() - 3), QStringLiteral("Список в ключе совпадает с файлом: 1 номер"));

    const Run apn = gsmKey(withPort(*sim, {"apn", "beeline"}, true));
    CHECK_RUN(apn, 0);
    QVERIFY(apn.errLines().contains(QStringLiteral("APN сменен")));
    QTRY_VERIFY_WITH_TIMEOUT(sim->log().contains(QStringLiteral("APN now \"internet.beeline.ru")), 3000);

    const Run refused = gsmKey(withPort(*sim, {"numbers", "delete", "89000000000"}, true));
    CHECK_RUN(refused, 1);
    QVERIFY(refused.errLines().contains(QStringLiteral("Номер не найден")));
}

void GsmKeyTest::runsBackToBackReadWholeLists_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("simArgs");
    QTest::newRow("cable, 30 numbers, READOK after the last acknowledgement") << false << 30 << QStringList{};
    QTest::newRow("cable, 60 numbers, READOK 0.9 s late") << false << 60 << QStringList{"--readok", "late", "--readok-late", "900"};
    QTest::newRow("cable, 22 numbers, READOK with the last frame") << false << 22 << QStringList{"--readok", "frame"};
    QTest::newRow("modem, 30 numbers, READOK 2.5 s late, slow goodbye")
        << true << 30 << QStringList{"--role", "modem", "--readok", "late", "--readok-late", "2500", "--slow-command", "500"};
}

// Runs one after another on the same port, as a script makes them: each read
// whole, the next run's probe finds the same peer, and the key's late
// "READOK" or the modem's late goodbye answers reach no later run.
void GsmKeyTest::runsBackToBackReadWholeLists()
{
    QFETCH(bool, modem);
    QFETCH(int, count);
    QFETCH(QStringList, simArgs);
    std::unique_ptr<SimProcess> sim(startSim(QStringList{"--fill", QString::number(count)} + simArgs));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    QTemporaryDir dir;
    for (int run = 0; run < 2; ++run) {
        const Run read = gsmKey(withPort(*sim, {"numbers", "read"}, modem));
        CHECK_RUN(read, 0);
        QCOMPARE(read.out.count('\n'), count + 1);  // the header and every number
        const Run probe = gsmKey(withPort(*sim, {"probe"}));
        CHECK_RUN(probe, 0);
        QCOMPARE(probe.out, QByteArray(modem ? "modem\n" : "key\n"));
    }
    const QString saved = dir.filePath(QStringLiteral("key.json"));
    const Run backup = gsmKey(withPort(*sim, {"backup", "-o", saved}, modem));
    CHECK_RUN(backup, 0);
    QCOMPARE(backup::read(saved).backup.numbers.size(), count);
}

void GsmKeyTest::ctrlCTearsTheModemLinkDown()
{
    // The key takes long to call in; Ctrl-C comes while it is awaited.
    SimProcess sim({"--role", "modem", "--gap", "20", "--reply-delay", "5", "--connect-delay", "60000",
                    "--slow-command", "300"});
    QVERIFY2(sim.started(), qPrintable(sim.error()));
    QProcess p;
    QVERIFY(startGsmKey(p, withPort(sim, {"numbers", "read"}, true)));
    QByteArray err;
    QVERIFY(waitForText(p, QProcess::StandardError, QStringLiteral("Идет соединение с устройством. Ждите..."), 20000, err));
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(p.processId()), SIGINT);
    // The modem answers every command, so the tool ends in the time its
    // answers take (about 2 s). The bound leaves room for a loaded machine
    // and still fails a tool that sits out a goodbye command's whole 10 s.
    QVERIFY(p.waitForFinished(15000));
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 130);
    err += p.readAllStandardError();
    const QStringList lines = QString::fromUtf8(err).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.contains(QStringLiteral("Прервано пользователем")));
    QVERIFY2(lines.contains(QStringLiteral("Сервер остановлен")), qPrintable(lines.join(u'\n')));
    QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains(QStringLiteral("server shut down")), 3000);
}


void GsmKeyTest::ctrlCDuringASilentCommand()
{
    for (const int requests : {1, 2}) {
        // The key identifies itself, then never answers the command.
        OwnLine line;
        QVERIFY(!line.path.isEmpty());
        QProcess p;
        QVERIFY(startGsmKey(p, {"--port", line.path, "numbers", "add", "89161234567"}));
        QVERIFY(QTest::qWaitFor([&] { return line.read().contains("CONFO"); }, 5000));
        line.write("VELTORA\r\n");
        QVERIFY(QTest::qWaitFor([&] { return line.read().contains("ADD 9973 89161234567\r"); }, 5000));
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(p.processId()), SIGINT);
        if (requests == 2) {
            // Once the first has been taken (two pending ones would merge into
            // one): its line on the terminal shows it was.
            QByteArray err;
            QVERIFY(QTest::qWaitFor([&] {
                err += p.readAllStandardError();
                return err.contains(QStringLiteral("Прервано пользователем").toUtf8());
            }, 10000));
            ::kill(pid_t(p.processId()), SIGINT);
        }
        QVERIFY(p.waitForFinished(8000));
        QCOMPARE(p.exitCode(), 130);
        if (requests == 1) {
            // The command is given a short grace, then abandoned; the goodbye goes out.
            QVERIFY2(clock.elapsed() >= 1500 && clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
            QVERIFY(line.read().endsWith("CONFC\r"));
        } else {
            // A second Ctrl-C ends it at once, with the goodbye: before the
            // grace the first one gave could have run out.
            QVERIFY(line.read().endsWith("CONFC\r"));
            QVERIFY2(clock.elapsed() < kStopGraceMs, qPrintable(QString::number(clock.elapsed())));
        }
    }
}

void GsmKeyTest::settingsFileBesideTheProgram()
{
    // The tool and the window are built into one folder, as they are
    // installed into one: they look for the same settings file.
    QCOMPARE(QFileInfo(QStringLiteral(GSMKEY_TOOL)).absolutePath(), QFileInfo(QStringLiteral(GSMKEY_WINDOW)).absolutePath());

    std::unique_ptr<SimProcess> sim(startSim({}));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("gsm-key"));
    QVERIFY(QFile::copy(QStringLiteral(GSMKEY_TOOL), program));
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    const QString settings = dir.filePath(QStringLiteral("Сonfig.ini"));
    const QByteArray text = "[Config]\r\nPort=" + sim->ptyPath().toLocal8Bit() + "\r\nBaudrate=12\r\n";
    writeFile(dir, QStringLiteral("Сonfig.ini"), text);
    const Run r = gsmKey({"probe"}, program);
    CHECK_RUN(r, 0);
    QCOMPARE(r.out, QByteArray("key\n"));
    QCOMPARE(readFile(settings), text);  // read, never written
    QFile::remove(settings);
    const Run none = gsmKey({"--port", dir.filePath(QStringLiteral("no-such-tty")), "probe"}, program);
    CHECK_RUN(none, 3);
    QVERIFY(!QFile::exists(settings));
}

QTEST_GUILESS_MAIN(GsmKeyTest)
#include "test_gsm_key.moc"
