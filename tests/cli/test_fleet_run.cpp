// gsm-key fleet backup and fleet sync as processes against a simulated modem
// with several keys behind it: each key's result in its stdout line and its
// report row, the keys' lists and blocks afterwards, a key that joins late
// during another key's wait, a refused SMS, a run after another run's report
// re-saved by a spreadsheet, and Ctrl-C.

#include "support/gsm_key_run.h"

#include "engine/files/backup_file.h"
#include "engine/files/fleet_report.h"
#include "engine/link/modem_script.h"
#include "engine/ops/key_compare.h"
#include "engine/values/conf_block.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>

namespace {

QString writeText(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(text.toUtf8());
    return path;
}

// "8916XXXXXXX;apt" lines for count numbers from first on.
QStringList numbers(int first, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("8916%1;%2").arg(first + i, 7, 10, QLatin1Char('0')).arg(i + 1);
    return out;
}

QString listFile(const QTemporaryDir& dir, const QString& name, const QStringList& rows)
{
    return writeText(dir.filePath(name), QStringLiteral("Номер;Квартира\r\n") + rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Each key's state as the simulator dumps it: "key <SIM>" and its lines.
QHash<QString, QStringList> keyStates(SimProcess& sim, const QString& path)
{
    QFile::remove(path);
    sim.command(QStringLiteral("dump ") + path);
    QHash<QString, QStringList> out;
    if (!QTest::qWaitFor([&] { return QFile::exists(path); }, 5000))
        return out;
    QString key;
    for (const QString& line : QString::fromUtf8(readFile(path)).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("key ")))
            key = line.mid(4);
        else
            out[key] << line;
    }
    return out;
}

// The numbers a key holds, "89161234567 3" each (the key keeps ten digits).
QStringList heldNumbers(const QStringList& state)
{
    QStringList out;
    bool in = false;
    for (const QString& line : state) {
        if (line.startsWith(QStringLiteral("numbers ")))
            in = true;
        else if (in)
            out << u'8' + line;
    }
    return out;
}

QByteArray heldBlock(const QStringList& state)
{
    for (const QString& line : state)
        if (line.startsWith(QStringLiteral("block ")))
            return QByteArray::fromHex(line.mid(6).toLatin1());
    return {};
}

QStringList asHeld(const QStringList& rows)
{
    QStringList out;
    for (const QString& r : rows)
        out << QString(r).replace(u';', u' ');
    return out;
}

QHash<QString, fleet_report::Row> bySite(const QList<fleet_report::Row>& rows)
{
    QHash<QString, fleet_report::Row> out;
    for (const fleet_report::Row& r : rows)
        out.insert(r.site, r);
    return out;
}

// The simulator answering at once, its keys calling in soon after their SMS.
SimProcess* fleetSim(const QString& fleetFile, const QStringList& more = {})
{
    return new SimProcess(QStringList{"--role", "modem", "--gap", "5", "--reply-delay", "5", "--connect-delay", "300", "--slow-command", "100",
                                      "--fleet", fleetFile} + more);
}

// The simulator's log shows an answer after the last command it received
// ("[time] <- command", "[time] -> answer").
bool answeredEveryCommand(const QString& log)
{
    const qsizetype lastCommand = log.lastIndexOf(QStringLiteral("] <- "));
    return lastCommand < 0 || log.indexOf(QStringLiteral("] -> "), lastCommand) > lastCommand;
}

quint16 le16(const QByteArray& block, std::size_t offset)
{
    return quint16(conf::get(reinterpret_cast<const std::uint8_t*>(block.constData()), offset, 2));
}

}  // namespace

class FleetRunTest : public QObject {
    Q_OBJECT
private slots:
    void syncAFleetThenRunTheFailedOnesAgain();
    void aLateKeyDiallingIn_data();
    void aLateKeyDiallingIn();
    void aRefusedSmsIsTheModemsFailure();
    void ctrlCLeavesAReportSayingWhereItStopped();
    void aStopWithASilentModemSendsTheGoodbyeUnanswered();
    void afterAKilledRunTheRestIsDone();
    void twoModemsShareTheKeys_data();
    void twoModemsShareTheKeys();
};

// Five keys: one whose list changes a little (more than 21 numbers, the
// frames of a long list), one already equal, one switched off, one full, one
// whose file would delete most of its list. A configuration file shared by
// two keys keeps each key's password and device number.
void FleetRunTest::syncAFleetThenRunTheFailedOnesAgain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList aKey = numbers(1000000, 25);
    QStringList aFile = aKey.mid(2);
    aFile << numbers(1100000, 3);
    const QStringList bKey = numbers(2000000, 30);
    const QStringList eKey = numbers(5000000, 12);
    listFile(dir, "sim-a.csv", aKey);
    listFile(dir, "sim-b.csv", bKey);
    listFile(dir, "sim-e.csv", eKey);
    writeText(dir.filePath("sim.txt"), QStringLiteral("89031234567;9973;101;sim-a.csv;\n"
                                                      "89031234568;4521;102;sim-b.csv;\n"
                                                      "89031234569;9973;103;3;unreachable\n"
                                                      "89031234570;9973;104;5;full\n"
                                                      "89031234571;9973;105;sim-e.csv;\n"
                                                      "89031234572;9973;106;sim-f.csv;\n"));
    const QStringList fKey = numbers(6000000, 3);
    listFile(dir, "sim-f.csv", fKey);
    listFile(dir, "f.csv", numbers(6100000, 3));
    listFile(dir, "a.csv", aFile);
    listFile(dir, "b.csv", bKey);
    listFile(dir, "c.csv", numbers(3000000, 3));
    listFile(dir, "d.csv", numbers(4000000, 8));
    listFile(dir, "e.csv", eKey.mid(0, 2));
    // The shared configuration: a pulse of 1234 ms; its own password and
    // device number are no key's.
    QByteArray shared(60, '\0');
    conf::seed(reinterpret_cast<std::uint8_t*>(shared.data()));
    conf::put(reinterpret_cast<std::uint8_t*>(shared.data()), conf::Pulse_ms, 4, 1234);
    conf::put(reinterpret_cast<std::uint8_t*>(shared.data()), conf::Device_number, 2, 999);
    {
        QFile f(dir.filePath("shared.fcd"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ops::withPassword(shared, 1111));
    }
    // The keys' device numbers are in the file (but Мира 7's): the keys after
    // the one switched off, whose call may still come, are told apart on
    // this first night.
    const QString fleet = writeText(dir.filePath("fleet.csv"),
                                    QStringLiteral("Объект;Номер ключа;Пароль;Список номеров;Конфигурация;Номер устройства\r\n"
                                                   "Ленина 5, под. 1;89031234567;9973;a.csv;shared.fcd;101\r\n"
                                                   "Ленина 5, под. 2;+7 903 123-45-68;4521;b.csv;shared.fcd;102\r\n"
                                                   "Мира 1;89031234569;9973;c.csv;;103\r\n"
                                                   "Мира 3;89031234570;9973;d.csv;;104\r\n"
                                                   "Мира 5;89031234571;9973;e.csv;;105\r\n"
                                                   "Мира 7;89031234572;9973;f.csv;;\r\n"));
    QVERIFY(QDir(dir.path()).mkdir("copies"));
    const QString copies = dir.filePath("copies");
    // The last backup of "Мира 7" is of another key (its device number 777):
    // the key that joins under its number is not changed.
    {
        QVERIFY(QDir(copies).mkdir(QStringLiteral("Мира 7")));
        backup::Backup old;
        old.block = QByteArray(60, '\0');
        conf::put(reinterpret_cast<std::uint8_t*>(old.block.data()), conf::Device_number, 2, 777);
        old.taken = QDateTime::currentDateTime().addDays(-7);
        old.port = QStringLiteral("ttyUSB0");
        QVERIFY(backup::write(QDir(copies).filePath(QStringLiteral("Мира 7/2026-01-01-120000.json")), old).isEmpty());
    }
    const QString report = dir.filePath("report.csv");

    std::unique_ptr<SimProcess> sim(fleetSim(dir.filePath("sim.txt")));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    const Run run = gsmKey({"--port", sim->ptyPath(), "fleet", "sync", fleet, "-d", copies, "--call-wait", "2",
                            "--retry", "0", "--report", report}, QStringLiteral(GSMKEY_TOOL), 180000);
    CHECK_RUN(run, 1);  // not every key "готово"
    const QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(0), QStringLiteral("Ленина 5, под. 1: готово, удалено 2, добавлено 3, конфигурация записана"));
    QCOMPARE(lines.at(1), QStringLiteral("Ленина 5, под. 2: готово, удалено 0, добавлено 0, конфигурация записана"));
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("Мира 1: не подключился")), qPrintable(lines.at(2)));
    QVERIFY2(lines.at(3).startsWith(QStringLiteral("Мира 3: отказ")), qPrintable(lines.at(3)));
    QCOMPARE(lines.at(4), QStringLiteral("Мира 5: пропущен: удалить 10 из 12 (разрешить: --allow-mass-delete)"));
    QCOMPARE(lines.at(5), QStringLiteral("Мира 7: отказ: подключился другой ключ: номер устройства 106, в прошлой копии 777"));

    const fleet_report::ReadResult first = fleet_report::readFile(report);
    QVERIFY2(first.ok(), qPrintable(first.error));
    QCOMPARE(first.rows.size(), 6);
    const auto rows = bySite(first.rows);
    QCOMPARE(rows["Ленина 5, под. 1"].result, fleet_report::kDone);
    QCOMPARE(rows["Ленина 5, под. 1"].number, QStringLiteral("89031234567"));
    QCOMPARE(rows["Ленина 5, под. 1"].inKey, QStringLiteral("26"));
    QCOMPARE(rows["Ленина 5, под. 1"].removed, QStringLiteral("2"));
    QCOMPARE(rows["Ленина 5, под. 1"].added, QStringLiteral("3"));
    QCOMPARE(rows["Ленина 5, под. 1"].config, QStringLiteral("записана"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(rows["Ленина 5, под. 1"].when).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+$")).match(rows["Ленина 5, под. 1"].seconds).hasMatch());
    QCOMPARE(rows["Ленина 5, под. 2"].number, QStringLiteral("89031234568"));
    QCOMPARE(rows["Мира 1"].result, fleet_report::kNotJoined);
    QCOMPARE(rows["Мира 3"].result, fleet_report::kRefused);
    QCOMPARE(rows["Мира 5"].result, fleet_report::kSkipped);
    // A backup of every key that joined, its owner's only; none of the one that did not.
    for (const QString& site : {QStringLiteral("Ленина 5, под. 1"), QStringLiteral("Мира 3"), QStringLiteral("Мира 5")}) {
        const QString backup = rows[site].backup;
        QVERIFY2(QFileInfo(backup).isFile(), qPrintable(site + ": " + backup));
        QCOMPARE(QFileInfo(backup).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }
    QVERIFY(rows["Мира 1"].backup.isEmpty());

    auto state = keyStates(*sim, dir.filePath("state.txt"));
    QCOMPARE(heldNumbers(state["89031234567"]), asHeld(aFile));
    QCOMPARE(heldNumbers(state["89031234568"]), asHeld(bKey));
    QCOMPARE(heldNumbers(state["89031234571"]), asHeld(eKey));  // the mass delete did not happen
    QCOMPARE(heldNumbers(state["89031234572"]), asHeld(fKey));  // nor another site's list
    const QByteArray aBlock = heldBlock(state["89031234567"]);
    const QByteArray bBlock = heldBlock(state["89031234568"]);
    QCOMPARE(le16(aBlock, conf::Pulse_ms), quint16(1234));
    QCOMPARE(le16(bBlock, conf::Pulse_ms), quint16(1234));
    QCOMPARE(le16(aBlock, conf::Dev_password), quint16(9973));
    QCOMPARE(le16(bBlock, conf::Dev_password), quint16(4521));
    QCOMPARE(le16(aBlock, conf::Device_number), quint16(101));
    QCOMPARE(le16(bBlock, conf::Device_number), quint16(102));

    // The report opened in a spreadsheet and saved again as its Windows
    // version does: Windows-1251, ";". The run again does only the keys not
    // "готово", and its report still shows the whole fleet.
    QStringEncoder cp1251("windows-1251");
    QVERIFY(cp1251.isValid());
    QString text = QStringDecoder(QStringDecoder::Utf8).decode(readFile(report));
    text.remove(QChar(0xFEFF));
    const QString resaved = dir.filePath("report-resaved.csv");
    {
        QFile f(resaved);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(cp1251.encode(text));
    }
    const QString report2 = dir.filePath("report2.csv");
    const Run again = gsmKey({"--port", sim->ptyPath(), "fleet", "sync", fleet, "-d", copies, "--call-wait", "2",
                              "--retry", "0", "--report", report2, "--only-failed", resaved},
                             QStringLiteral(GSMKEY_TOOL), 180000);
    CHECK_RUN(again, 1);
    const QStringList againLines = QString::fromUtf8(again.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(againLines.size(), 4);
    QVERIFY(againLines.at(0).startsWith(QStringLiteral("Мира 1: ")));
    QVERIFY(againLines.at(1).startsWith(QStringLiteral("Мира 3: ")));
    QVERIFY(againLines.at(2).startsWith(QStringLiteral("Мира 5: ")));
    QVERIFY(againLines.at(3).startsWith(QStringLiteral("Мира 7: ")));
    const fleet_report::ReadResult second = fleet_report::readFile(report2);
    QVERIFY2(second.ok(), qPrintable(second.error));
    QCOMPARE(second.rows.size(), 6);
    const auto rows2 = bySite(second.rows);
    for (const QString& site : {QStringLiteral("Ленина 5, под. 1"), QStringLiteral("Ленина 5, под. 2")}) {
        QCOMPARE(rows2[site].result, rows[site].result);
        QCOMPARE(rows2[site].when, rows[site].when);
        QCOMPARE(rows2[site].backup, rows[site].backup);
    }
    QCOMPARE(rows2["Мира 1"].result, fleet_report::kNotJoined);
    QVERIFY(rows2["Мира 1"].when >= rows["Мира 1"].when);
}

// A key whose SMS came late (А: 15 s after it, past its own wait of 10 s)
// dials in while the next key is awaited. With one server port and other
// passwords, Б's password does not open А; with a port a turn (one password
// for both, no device number anywhere) А dials the port of its own turn,
// which nobody serves any more, and Б joins and is synced. Nothing of Б's
// files ever reaches А.
void FleetRunTest::aLateKeyDiallingIn_data()
{
    QTest::addColumn<QString>("passwords");    // А's and Б's, in the keys and the fleet file
    QTest::addColumn<QString>("slowCall");     // when Б calls after its SMS (ms)
    QTest::addColumn<QStringList>("more");     // the run's further options
    QTest::addColumn<QString>("lineB");        // Б's stdout line
    QTest::addColumn<QStringList>("simSays");  // in the simulator's log
    QTest::addColumn<bool>("bSynced");
    QTest::newRow("one port, other passwords")
        << "1111,2222" << "60000" << QStringList{} << "Б: отказ: пароль не подходит"
        << QStringList{"the key 89031234567 connected"} << false;
    QTest::newRow("a port a turn")
        << "9973,9973" << "6000" << QStringList{"--server-ports", "3000-3001"} << "Б: готово, удалено 1, добавлено 0"
        << QStringList{"the key cannot reach 10.64.12.34:3000", "server listening on 10.64.12.34:3001"} << true;
}

void FleetRunTest::aLateKeyDiallingIn()
{
    QFETCH(QString, passwords);
    QFETCH(QString, slowCall);
    QFETCH(QStringList, more);
    QFETCH(QString, lineB);
    QFETCH(QStringList, simSays);
    QFETCH(bool, bSynced);
    const QString pa = passwords.section(u',', 0, 0);
    const QString pb = passwords.section(u',', 1, 1);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList aKey = numbers(1000000, 4);
    const QStringList bKey = numbers(2000000, 4);
    listFile(dir, "sim-a.csv", aKey);
    listFile(dir, "sim-b.csv", bKey);
    writeText(dir.filePath("sim.txt"), QStringLiteral("89031234567;%1;101;sim-a.csv;late\n"
                                                      "89031234568;%2;102;sim-b.csv;slow\n").arg(pa, pb));
    // The files would change both keys.
    listFile(dir, "a.csv", aKey.mid(1));
    listFile(dir, "b.csv", bKey.mid(1));
    const QString fleet = writeText(dir.filePath("fleet.csv"),
                                    QStringLiteral("Объект;Номер ключа;Пароль;Список номеров\r\n"
                                                   "А;89031234567;%1;a.csv\r\n"
                                                   "Б;89031234568;%2;b.csv\r\n").arg(pa, pb));
    std::unique_ptr<SimProcess> sim(fleetSim(dir.filePath("sim.txt"), {"--late-call", "15000", "--slow-call", slowCall}));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    const Run run = gsmKey(QStringList{"--port", sim->ptyPath(), "fleet", "sync", fleet, "--no-backup", "--call-wait", "10",
                                       "--retry", "0", "--report", dir.filePath("report.csv")} + more,
                           QStringLiteral(GSMKEY_TOOL), 120000);
    CHECK_RUN(run, 1);
    const QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("А: не подключился")), qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), lineB);
    for (const QString& said : simSays)
        QVERIFY2(sim->log().contains(said), qPrintable(said + u'\n' + sim->log()));
    auto state = keyStates(*sim, dir.filePath("state.txt"));
    QCOMPARE(heldNumbers(state["89031234567"]), asHeld(aKey));
    QCOMPARE(heldNumbers(state["89031234568"]), asHeld(bSynced ? bKey.mid(1) : bKey));
}

// The modem refusing a key's SMS is the modem's failure, not the key's: the
// keys are left "пропущен: модем не работает" and the status is 3.
void FleetRunTest::aRefusedSmsIsTheModemsFailure()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeText(dir.filePath("sim.txt"), QStringLiteral("89031234567;9973;101;3;cms-error\n89031234568;9973;102;3;\n"));
    const QString fleet = writeText(dir.filePath("fleet.csv"), QStringLiteral("А;89031234567;9973;;\r\nБ;89031234568;9973;;\r\n"));
    std::unique_ptr<SimProcess> sim(fleetSim(dir.filePath("sim.txt")));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    const QString report = dir.filePath("report.csv");
    const Run run = gsmKey({"--port", sim->ptyPath(), "fleet", "backup", fleet, "-d", dir.path(), "--report", report,
                            "--modem-wait", "0"},
                           QStringLiteral(GSMKEY_TOOL), 60000);
    CHECK_RUN(run, 3);
    const auto rows = bySite(fleet_report::readFile(report).rows);
    QCOMPARE(rows.size(), 2);
    for (const QString& site : {QStringLiteral("А"), QStringLiteral("Б")}) {
        QCOMPARE(rows[site].result, fleet_report::kSkipped);
        QVERIFY2(rows[site].message.startsWith(QStringLiteral("модем не работает")), qPrintable(rows[site].message));
    }
    QVERIFY(!run.out.contains("не подключился"));
}

void FleetRunTest::ctrlCLeavesAReportSayingWhereItStopped()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeText(dir.filePath("sim.txt"), QStringLiteral("89031234567;9973;101;3;slow\n89031234568;9973;102;3;\n"));
    const QString fleet = writeText(dir.filePath("fleet.csv"), QStringLiteral("А;89031234567;9973;;\r\nБ;89031234568;9973;;\r\n"));
    std::unique_ptr<SimProcess> sim(fleetSim(dir.filePath("sim.txt"), {"--slow-call", "60000"}));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    const QString report = dir.filePath("report.csv");
    QProcess p;
    QVERIFY(startGsmKey(p, {"--port", sim->ptyPath(), "fleet", "backup", fleet, "-d", dir.path(), "--report", report}));
    QByteArray err;
    QVERIFY(waitForText(p, QProcess::StandardError, QStringLiteral("Идет соединение с устройством. Ждите..."), 20000, err));
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 130);
    const auto rows = bySite(fleet_report::readFile(report).rows);
    QCOMPARE(rows["А"].result, fleet_report::kInterrupted);
    QVERIFY2(rows["А"].message.contains(QStringLiteral("подключение")), qPrintable(rows["А"].message));
    QCOMPARE(rows["Б"].result, fleet_report::kSkipped);
    QCOMPARE(rows["Б"].message, QStringLiteral("работа остановлена до этого ключа"));
    QTRY_VERIFY_WITH_TIMEOUT(sim->log().contains(QStringLiteral("server shut down")), 5000);
}

// SIGTERM while the modem has fallen silent (at the key's SMS): the first
// command of the tear-down is awaited briefly, the goodbye then goes out
// without waiting for answers, and the program ends.
void FleetRunTest::aStopWithASilentModemSendsTheGoodbyeUnanswered()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeText(dir.filePath("sim.txt"), QStringLiteral("89031234567;9973;101;3;\n"));
    const QString fleet = writeText(dir.filePath("fleet.csv"), QStringLiteral("А;89031234567;9973;;\r\n"));
    std::unique_ptr<SimProcess> sim(fleetSim(dir.filePath("sim.txt"), {"--modem-silent-from", "AT+CMGS"}));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    QProcess p;
    QVERIFY(startGsmKey(p, {"--port", sim->ptyPath(), "fleet", "backup", fleet, "-d", dir.path(), "--report",
                            dir.filePath("report.csv")}));
    QTRY_VERIFY_WITH_TIMEOUT(sim->log().contains(QStringLiteral("the modem falls silent")), 20000);
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(30000));  // a hang guard; the waits below are what is checked
    QCOMPARE(p.exitCode(), 130);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("Модем не ответил за 2 секунды: остальные команды завершения отправлены без ожидания ответа")),
             qPrintable(err));
    // No command after that first one had its answer awaited.
    QVERIFY2(!err.contains(QStringLiteral("Модем не ответил на")), qPrintable(err));
    // What the tool wrote last reaches the simulator's log a moment later.
    const auto goodbyeHeard = [&] {
        const QString log = sim->log();
        const QString afterSilence = log.mid(log.indexOf(QStringLiteral("the modem falls silent")));
        return std::all_of(modem_script::kGoodbye.begin(), modem_script::kGoodbye.end(), [&](const char* command) {
            return afterSilence.contains(QString::fromLatin1(command).trimmed());
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(goodbyeHeard(), 5000);
}

// A run killed outright (a power cut) leaves its report as it stood after
// the last key; a run with --only-failed does the keys not done there, also
// one a spreadsheet user deleted from it, and its report shows them all.
void FleetRunTest::afterAKilledRunTheRestIsDone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeText(dir.filePath("sim.txt"), QStringLiteral("89031234560;9973;100;3;\n89031234561;9973;101;3;\n"
                                                      "89031234562;9973;102;3;\n89031234563;9973;103;3;\n"));
    const QString fleet = writeText(dir.filePath("fleet.csv"), QStringLiteral("А;89031234560;9973;;\r\nБ;89031234561;9973;;\r\n"
                                                                               "В;89031234562;9973;;\r\nГ;89031234563;9973;;\r\n"));
    std::unique_ptr<SimProcess> sim(fleetSim(dir.filePath("sim.txt")));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    const QString report = dir.filePath("report.csv");
    QProcess p;
    QVERIFY(startGsmKey(p, {"--port", sim->ptyPath(), "fleet", "backup", fleet, "-d", dir.path(), "--report", report}));
    QByteArray out;
    QVERIFY(waitForText(p, QProcess::StandardOutput, QStringLiteral("А: готово"), 60000, out));
    p.kill();
    QVERIFY(p.waitForFinished(5000));
    const QList<fleet_report::Row> killed = fleet_report::readFile(report).rows;
    QCOMPARE(killed.size(), 4);
    QCOMPARE(killed.at(0).result, fleet_report::kDone);
    // The rows of the keys after the first: not "готово"; "Г" deleted by hand,
    // and a spreadsheet showed А's key number as a rounded figure.
    QString text = QString::fromUtf8(readFile(report));
    text.remove(QRegularExpression(QStringLiteral("\r\nГ;[^\r]*")));
    text.replace(QStringLiteral("А;89031234560;"), QStringLiteral("А;8,90312E+10;"));
    writeText(report, text);
    // Meanwhile the fleet file was sorted another way.
    writeText(fleet, QStringLiteral("Б;89031234561;9973;;\r\nВ;89031234562;9973;;\r\nА;89031234560;9973;;\r\n"
                                    "Г;89031234563;9973;;\r\n"));
    // The killed run's last commands may still be on their way through the
    // modem: the next run starts once the simulator has answered each one.
    QVERIFY2(QTest::qWaitFor([&] { return answeredEveryCommand(sim->log()); }, 10000), qPrintable(sim->log()));
    const QString report2 = dir.filePath("report2.csv");
    const Run again = gsmKey({"--port", sim->ptyPath(), "fleet", "backup", fleet, "-d", dir.path(), "--report", report2,
                              "--only-failed", report},
                             QStringLiteral(GSMKEY_TOOL), 120000);
    CHECK_RUN(again, 0);
    const QStringList lines = QString::fromUtf8(again.out).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(!lines.isEmpty() && !lines.first().startsWith(QStringLiteral("А:")), qPrintable(lines.join(u'|')));
    const QList<fleet_report::Row> rows2 = fleet_report::readFile(report2).rows;
    const auto rows = bySite(rows2);
    QCOMPARE(rows.size(), 4);
    for (const QString& site : {QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("В"), QStringLiteral("Г")})
        QCOMPARE(rows[site].result, fleet_report::kDone);
    QCOMPARE(rows["А"].when, killed.at(0).when);  // carried, not done again
    // The fleet file's order and key numbers, whatever the sheet did.
    QStringList order;
    for (const fleet_report::Row& r : rows2)
        order << r.site;
    QCOMPARE(order, (QStringList{"Б", "В", "А", "Г"}));
    QCOMPARE(rows["А"].number, QStringLiteral("89031234560"));
    QCOMPARE(rows["А"].backup, killed.at(0).backup);
}

void FleetRunTest::twoModemsShareTheKeys_data()
{
    QTest::addColumn<bool>("unplugSecond");
    QTest::newRow("both work to the end") << false;
    QTest::newRow("the second modem's port vanishes") << true;
}

// Two modems on two ports, each reaching every key (two simulators with the
// same keys: a key's list lives in the one that worked it). Each key is
// worked once, by one of them, both take keys; when the second modem's port
// vanishes mid-run, its key and the rest finish on the first.
void FleetRunTest::twoModemsShareTheKeys()
{
    QFETCH(bool, unplugSecond);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString simFleet;
    QString fleetText = QStringLiteral("Объект;Номер ключа;Пароль;Список номеров\r\n");
    QList<QStringList> files;
    for (int k = 0; k < 6; ++k) {
        const QString sim = QStringLiteral("8903123456%1").arg(k);
        simFleet += QStringLiteral("%1;9973;%2;3;\n").arg(sim).arg(100 + k);
        files << numbers(1000000 + 1000 * k, 2);
        listFile(dir, QStringLiteral("k%1.csv").arg(k), files.last());
        fleetText += QStringLiteral("Дом %1;%2;9973;k%1.csv\r\n").arg(k).arg(sim);
    }
    writeText(dir.filePath("sim.txt"), simFleet);
    const QString fleet = writeText(dir.filePath("fleet.csv"), fleetText);
    std::unique_ptr<SimProcess> one(fleetSim(dir.filePath("sim.txt"), {"--connect-delay", "1000"}));
    std::unique_ptr<SimProcess> two(fleetSim(dir.filePath("sim.txt"), {"--connect-delay", "1000"}));
    QVERIFY2(one->started() && two->started(), qPrintable(one->error() + two->error()));
    const QString report = dir.filePath("report.csv");
    QProcess p;
    QVERIFY(startGsmKey(p, {"--port", one->ptyPath(), "--port", two->ptyPath(), "fleet", "sync", fleet, "--no-backup",
                            "--call-wait", "5", "--modem-wait", "0", "--report", report}));
    if (unplugSecond) {
        // Once the second modem has a key on the line.
        QVERIFY(QTest::qWaitFor([&] { return two->log().contains(QStringLiteral(" connected")); }, 60000));
        two->command(QStringLiteral("unplug 600000"));
    }
    QVERIFY(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 150000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(err));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6);
    for (const QString& line : lines)
        QVERIFY2(line.contains(QStringLiteral(": готово")), qPrintable(line));
    const QString logOne = one->log();
    const QString logTwo = two->log();
    int onFirst = 0;
    int onSecond = 0;
    const auto stateOne = keyStates(*one, dir.filePath("one.txt"));
    const auto stateTwo = keyStates(*two, dir.filePath("two.txt"));
    for (int k = 0; k < 6; ++k) {
        const QString sim = QStringLiteral("8903123456%1").arg(k);
        const int first = int(logOne.count(QStringLiteral("SMS to %1:").arg(sim)));
        const int second = int(logTwo.count(QStringLiteral("SMS to %1:").arg(sim)));
        onFirst += first;
        onSecond += second;
        if (!unplugSecond)
            QCOMPARE(first + second, 1);  // each key once
        // Its list is in the modem that worked it to the end.
        if (first > 0)
            QCOMPARE(heldNumbers(stateOne[sim]), asHeld(files.at(k)));
        else if (!unplugSecond)
            QCOMPARE(heldNumbers(stateTwo[sim]), asHeld(files.at(k)));
    }
    QVERIFY(onFirst > 0);
    QVERIFY(onSecond > 0);
    if (unplugSecond)
        QVERIFY2(onFirst >= 5, qPrintable(logOne));  // the first modem did the rest
}

QTEST_MAIN(FleetRunTest)
#include "test_fleet_run.moc"
