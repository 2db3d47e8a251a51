// gsm-key against what goes wrong around it: a disk that fills up under a
// save, an output that cannot take the result, a link planted in a shared
// folder, a FIFO where a file was wanted, a port that is no port, a terminal
// that hangs up and a second Ctrl-C; and the guards on what it sends: a new
// password of more than four digits, a probe through a modem.

#include "support/file_size_limit.h"
#include "support/gsm_key_run.h"

#include "engine/files/backup_file.h"
#include "engine/files/numbers_csv.h"

#include <QDir>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Users that own nothing on a test machine.
constexpr uid_t kOtherUser = 65534;
constexpr uid_t kThirdUser = 65533;

// Tested against the effective uid, since that governs both sides. Only root can hand files and
// links to other users, and root writes even without write permission, so tests skip on it in
// either direction.
bool isRoot() { return ::geteuid() == 0; }

// Gives the path only when the file opened and every byte was written, and an empty string
// otherwise. That lets callers check with isEmpty() before using it.
QString writeBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

// The FIFO gets mode 0600. The path comes back empty if mkfifo fails, for example when the name
// already exists.
QString makeFifo(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
}

// Masking with 07777 drops the file-type bits, so a regular file written 0600 compares equal to
// mode_t(0600). A failed stat gives 0, which matches no mode a test expects. stat follows links.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A backup of count numbers, 89000000001 with apartment 1 and on.
QByteArray backupOf(int count)
{
    backup::Backup b;
    // Each number is "8900" and then i zero-padded to seven digits: i=1 gives "89000000001" and
    // i=30 gives "89000000030". The apartment is i itself.
    for (int i = 1; i <= count; ++i)
        b.numbers << KeyNumber{QStringLiteral("8900%1").arg(i, 7, 10, QLatin1Char('0')), i};
    // A 60-byte configuration block, zero apart from the two bytes set next.
    b.block = QByteArray(60, '\0');
    b.block[0] = char(0xF5);  // the password 9973
    b.block[1] = char(0x26);
    // A fixed UTC time, so the serialised backup does not depend on the clock or the time zone of
    // the machine.
    b.taken = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    b.port = QStringLiteral("ttyUSB0");
    // The same backup::toJson the engine uses, so restore gets a file of the form it expects.
    return backup::toJson(b);
}

// The tool running while the test sends it signals, its stderr gathered.
struct Running {
    // Starts the tool without waiting for it to end. started records only whether it launched, and
    // tests check it before sending signals.
    explicit Running(const QStringList& args)
    {
        process.setProgram(QStringLiteral(GSMKEY_TOOL));
        process.setArguments(args);
        process.start();
        started = process.waitForStarted();
    }
    // A tool still running when a check fails is killed and reaped, so it does not hold the port
    // or the pty for the next test.
    ~Running()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Waits until stderr holds text count times.
    bool waitFor(const QString& text, int count = 1, int ms = 20000)
    {
        // Each poll appends whatever stderr is ready to err, so the count covers all output so
        // far. Polling stops early when the tool exits, and the final recount tells an exit apart
        // from success. For example, waitFor("Номер добавлен", 3) is true only once three such
        // texts were seen.
        return QTest::qWaitFor([&] {
            err += process.readAllStandardError();
            return QString::fromUtf8(err).count(text) >= count || process.state() == QProcess::NotRunning;
        }, ms) && QString::fromUtf8(err).count(text) >= count;
    }
    // Calls kill(2) on the pid directly, because QProcess itself only offers SIGTERM and SIGKILL,
    // and the tests need SIGHUP and SIGINT.
    void signal(int number) { ::kill(pid_t(process.processId()), number); }
    bool finish(int ms = 15000)
    {
        // The remaining stderr is read after the wait, so lines() also sees what the tool wrote
        // while ending.
        const bool ended = process.waitForFinished(ms);
        err += process.readAllStandardError();
        return ended;
    }
    QStringList lines() const { return QString::fromUtf8(err).split(u'\n', Qt::SkipEmptyParts); }
    // A crash gives -2. That keeps death by a signal apart from a normal exit with status 130.
    int status() const { return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2; }

    QProcess process;
    bool started = false;
    QByteArray err;
};

}  // namespace

// QtTest runs the private slots in their order. Each _data slot gives the rows for the slot of the
// same name.
class GsmKeyGuardsTest : public QObject {
    Q_OBJECT
private slots:
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void resultsThatCannotBeWritten_data();
    void resultsThatCannotBeWritten();
    void outputRefusedBeforeTheKeyIsRead_data();
    void outputRefusedBeforeTheKeyIsRead();
    void backupsAreTheirOwnersOnly();
    void inputsThatAreNoFiles_data();
    void inputsThatAreNoFiles();
    void settingsFileThatIsAFifo();
    void portsThatCannotBeUsed_data();
    void portsThatCannotBeUsed();
    void hangUpEndsLikeTermination_data();
    void hangUpEndsLikeTermination();
    void secondCtrlCStillSaysHowFar_data();
    void secondCtrlCStillSaysHowFar();
    void backupInterruptedAfterItsFileWasSaved();
    void guardsOnTheCommandLine();
};

// ---------------------------------------------------------------- files written

void GsmKeyGuardsTest::fullDiskKeepsTheOldFile_data()
{
    // Before running, each argument "@" is replaced by the path of the existing file.
    QTest::addColumn<QStringList>("args");  // "@" is the output file
    QTest::newRow("backup") << QStringList{"backup", "-o", "@"};
    QTest::newRow("numbers read") << QStringList{"numbers", "read", "-o", "@"};
}

void GsmKeyGuardsTest::fullDiskKeepsTheOldFile()
{
    QFETCH(QStringList, args);
    // Twenty numbers (one frame of the list): a list file of about 400 bytes.
    std::unique_ptr<SimProcess> sim(startSim({"--demo", "--fill", "15"}));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    QTemporaryDir dir;
    const QByteArray old = "the old file";
    // The old file exists before the run, so the test can show that a save that fails leaves it as
    // it was.
    const QString path = writeBytes(dir, QStringLiteral("old.out"), old);
    args.replaceInStrings(QStringLiteral("@"), path);
    RunSetup full;
    // Less than either file, more than the lock file the port takes.
    full.inChild = [] { limitFileSize(200); };
    const Run r = gsmKey(withPort(*sim, args), full);
    // Status 4 is the status for a result that could not be written.
    CHECK_RUN(r, 4);
    QCOMPARE(r.errLines().last(),
             QStringLiteral("Не удается сохранить файл %1: превышен допустимый размер файла").arg(path));
    // No success message may appear once the save failed.
    QVERIFY2(!r.err.contains(QStringLiteral("сохранен")), qPrintable(r.err));
    QCOMPARE(readFile(path), old);
    // Hidden files are included, so no partial or temporary file may remain beside the old one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.out"});
    // The tool still said goodbye as the window does.
    QTRY_VERIFY_WITH_TIMEOUT(sim->log().contains(QStringLiteral("configurator said goodbye")), 3000);
}

void GsmKeyGuardsTest::resultsThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("args");  // "@" a configuration file, "!" a list with a problem
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QString>("output");    // "/dev/full", or "closed": a pipe nobody reads
    QTest::newRow("probe") << QStringList{"probe"} << true << "/dev/full";
    QTest::newRow("numbers read") << QStringList{"numbers", "read"} << true << "/dev/full";
    QTest::newRow("numbers read into a closed pipe") << QStringList{"numbers", "read"} << true << "closed";
    QTest::newRow("config show") << QStringList{"config", "show", "@"} << false << "/dev/full";
    QTest::newRow("numbers check") << QStringList{"numbers", "check", "!"} << false << "/dev/full";
    QTest::newRow("fleet check") << QStringList{"fleet", "check", "!"} << false << "/dev/full";
    QTest::newRow("--help") << QStringList{"--help"} << false << "/dev/full";
    QTest::newRow("--version") << QStringList{"--version"} << false << "/dev/full";
}

void GsmKeyGuardsTest::resultsThatCannotBeWritten()
{
    QFETCH(QStringList, args);
    QFETCH(bool, withKey);
    QFETCH(QString, output);
    QTemporaryDir dir;
    // Only rows with "@" are affected. There it becomes a configuration file of 60 zero bytes.
    args.replaceInStrings(QStringLiteral("@"), writeBytes(dir, QStringLiteral("k.fcd"), QByteArray(60, '\0')));
    // The list holds one valid line and the line "123;2", which is the problem the check commands
    // report.
    args.replaceInStrings(QStringLiteral("!"), writeBytes(dir, QStringLiteral("l.csv"), "89161234567;1\r\n123;2\r\n"));
    std::unique_ptr<SimProcess> sim;
    // Only rows that read the key start a simulator and get a --port. The others run without one.
    if (withKey) {
        sim.reset(startSim({"--demo"}));
        QVERIFY2(sim->started(), qPrintable(sim->error()));
        args = withPort(*sim, args);
    }
    RunSetup setup;
    if (output == QLatin1String("closed")) {
        // "gsm-key ... | true": the reader is gone before the result comes.
        setup.program = QStringLiteral("/bin/bash");
        // bash runs the tool and its arguments as "$@", with "bash" as $0. The pipe into true
        // closes the reader early. PIPESTATUS[0] passes on the tool's status instead of the 0 from
        // true.
        args = QStringList{"-c", "\"$@\" | true; exit ${PIPESTATUS[0]}", "bash", QStringLiteral(GSMKEY_TOOL)} + args;
    } else {
        // /dev/full refuses every write for lack of space, which gives the "нет места на диске"
        // reason.
        setup.stdoutFile = output;
    }
    const Run r = gsmKey(args, setup);
    // Not ended by SIGPIPE: the failed write is said, with status 4.
    CHECK_RUN(r, 4);
    // The expected reason follows the row: a closed pipe for "closed", a full disk otherwise.
    QCOMPARE(r.errLines().contains(QStringLiteral("Не удается записать результат в стандартный вывод: %1")
                                       .arg(output == QLatin1String("closed") ? QStringLiteral("канал закрыт")
                                                                              : QStringLiteral("нет места на диске"))),
             true);
    if (sim)
        QTRY_VERIFY_WITH_TIMEOUT(sim->log().contains(QStringLiteral("configurator said goodbye")), 3000);
}

void GsmKeyGuardsTest::outputRefusedBeforeTheKeyIsRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");  // after "Не удается сохранить файл <target>: "
    QTest::newRow("a device") << "device" << "это устройство, а не файл";
    QTest::newRow("a FIFO") << "fifo" << "это канал (FIFO), а не файл";
    QTest::newRow("a read-only file") << "read-only" << "нет прав на запись";
    QTest::newRow("a link another user planted in a shared folder")
        << "planted" << "ссылка @/shared/key.json в общей папке @/shared принадлежит другому пользователю";
    QTest::newRow("another user's file") << "theirs" << "файл принадлежит другому пользователю";
}

void GsmKeyGuardsTest::outputRefusedBeforeTheKeyIsRead()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // The "planted" and "theirs" cases need chown to other uids.
    const bool needsRoot = kind == QLatin1String("planted") || kind == QLatin1String("theirs");
    if (needsRoot && !isRoot())
        QSKIP("files and links of another user can only be made by root");
    // Root writes without write permission, so the read-only case could not fail for root.
    if (kind == QLatin1String("read-only") && isRoot())
        QSKIP("this user writes without write permission");
    QTemporaryDir dir;
    // The "@" in the expected reason becomes the temporary folder, so the message must name the
    // real link and shared folder.
    reason.replace(u'@', dir.path());
    const QByteArray old = "precious";
    QString output;
    QString target;  // the file the message names
    if (kind == QLatin1String("device")) {
        output = target = fullDevice(dir);
    } else if (kind == QLatin1String("fifo")) {
        output = target = makeFifo(dir, QStringLiteral("pipe.json"));
    } else if (kind == QLatin1String("read-only")) {
        output = target = writeBytes(dir, QStringLiteral("key.json"), old);
        // Mode 0444 leaves the owner without write permission.
        QVERIFY(::chmod(QFile::encodeName(output).constData(), 0444) == 0);
    } else if (kind == QLatin1String("theirs")) {
        output = target = writeBytes(dir, QStringLiteral("key.json"), old);
        QVERIFY(::chown(QFile::encodeName(output).constData(), kOtherUser, kOtherUser) == 0);
    } else {
        // Another user's link in a world-writable sticky folder of a third
        // user, pointing at this user's file.
        target = writeBytes(dir, QStringLiteral("victim.json"), old);
        const QString shared = dir.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(shared));
        output = shared + QStringLiteral("/key.json");
        QVERIFY(QFile::link(target, output));
        // lchown changes the owner of the link itself, not of victim.json, which stays this
        // user's.
        QVERIFY(::lchown(QFile::encodeName(output).constData(), kOtherUser, kOtherUser) == 0);
        QVERIFY(::chown(QFile::encodeName(shared).constData(), kThirdUser, kThirdUser) == 0);
        // Mode 01777 makes the folder world-writable and sticky. Together with the chown to
        // kThirdUser, this gives three owners: this user's file, another user's link and a third
        // user's folder.
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    }
    // Catches a helper above that failed and returned an empty path.
    QVERIFY(!output.isEmpty());
    // A port that does not exist: touching it would say so.
    RunSetup quick;
    // A run stuck on a FIFO or a device fails after 15 s instead of holding the suite.
    quick.timeoutMs = 15000;
    // If the port were touched before the output was checked, a port error would appear. The
    // single-line comparison below rules that out.
    const Run r = gsmKey({"--port", dir.filePath(QStringLiteral("no-such-tty")), "backup", "-o", output}, quick);
    CHECK_RUN(r, 4);
    QCOMPARE(r.errLines(), QStringList{QStringLiteral("Не удается сохранить файл %1: %2").arg(target, reason)});
    // Device and FIFO targets are no regular files, so only a regular file has contents to
    // compare.
    if (QFileInfo(target).isFile())
        QCOMPARE(readFile(target), old);
}

void GsmKeyGuardsTest::backupsAreTheirOwnersOnly()
{
    std::unique_ptr<SimProcess> sim(startSim({"--demo"}));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.json"));
    const QString shared = writeBytes(dir, QStringLiteral("shared.json"), "{}");
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0644) == 0);
    RunSetup usualMask;
    // With umask 022, an ordinary new file would get 0644. 0600 therefore shows the tool sets the
    // mode itself.
    usualMask.inChild = [] { ::umask(022); };
    CHECK_RUN(gsmKey(withPort(*sim, {"backup", "-o", fresh}), usualMask), 0);
    CHECK_RUN(gsmKey(withPort(*sim, {"backup", "-o", shared}), usualMask), 0);
    // The password is in them: nobody else reads them.
    QCOMPARE(modeOf(fresh), mode_t(0600));
    // shared.json was 0644 before the run. Writing the backup over it leaves it 0600.
    QCOMPARE(modeOf(shared), mode_t(0600));
    // The overwritten file must still read back as a valid backup.
    QVERIFY(backup::read(shared).ok());
    // A list is no secret: it is saved as the user's files are.
    const QString list = dir.filePath(QStringLiteral("list.csv"));
    CHECK_RUN(gsmKey(withPort(*sim, {"numbers", "read", "-o", list}), usualMask), 0);
    // 0666 with umask 022 gives 0644, which is the usual mode for a new file.
    QCOMPARE(modeOf(list), mode_t(0644));
}

// ---------------------------------------------------------------- files read

void GsmKeyGuardsTest::inputsThatAreNoFiles_data()
{
    QTest::addColumn<QStringList>("args");  // "@" is the FIFO
    QTest::newRow("restore") << QStringList{"restore", "@"};
    QTest::newRow("numbers sync") << QStringList{"numbers", "sync", "@"};
    QTest::newRow("numbers check") << QStringList{"numbers", "check", "@"};
    QTest::newRow("fleet check") << QStringList{"fleet", "check", "@"};
    QTest::newRow("config write") << QStringList{"config", "write", "@"};
    QTest::newRow("config show") << QStringList{"config", "show", "@"};
    QTest::newRow("firmware write") << QStringList{"firmware", "write", "@"};
}

void GsmKeyGuardsTest::inputsThatAreNoFiles()
{
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    // Opened for reading, a FIFO nobody writes to would hold the tool for ever.
    const QString fifo = makeFifo(dir, QStringLiteral("input"));
    // An empty path would run the commands without their input, so the test stops here.
    QVERIFY(!fifo.isEmpty());
    args.replaceInStrings(QStringLiteral("@"), fifo);
    RunSetup quick;
    quick.timeoutMs = 15000;
    // The port does not exist. Status 2 comes from refusing the input before the port is reached.
    const Run r = gsmKey(QStringList{"--port", dir.filePath(QStringLiteral("no-such-tty"))} + args, quick);
    CHECK_RUN(r, 2);
    // The message may be on stderr or on stdout, so both are searched.
    QVERIFY2(r.errLines().contains(QStringLiteral("Файл %1: это канал (FIFO), а не файл").arg(fifo))
                 || QString::fromUtf8(r.out).contains(QStringLiteral("Файл %1: это канал (FIFO), а не файл").arg(fifo)),
             qPrintable(r.err + QString::fromUtf8(r.out)));
    // No port error shows that the FIFO was refused before the port was opened.
    QVERIFY2(!r.err.contains(QStringLiteral("Порт")), qPrintable(r.err));
}

void GsmKeyGuardsTest::settingsFileThatIsAFifo()
{
    // The tool beside a FIFO named as the configurator's settings file.
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("gsm-key"));
    // A copy in the temporary folder makes the FIFO there the settings file the tool finds beside
    // itself.
    QVERIFY(QFile::copy(QStringLiteral(GSMKEY_TOOL), program));
    // Makes sure the copy can be run by its owner.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    const QString settings = makeFifo(dir, QStringLiteral("Сonfig.ini"));
    QVERIFY(!settings.isEmpty());
    RunSetup quick;
    quick.program = program;
    quick.timeoutMs = 15000;
    const QString port = dir.filePath(QStringLiteral("no-such-tty"));
    const Run r = gsmKey({"--port", port, "probe"}, quick);
    // A settings FIFO is only a warning, and the tool goes on with defaults. Status 3 then comes
    // from the missing port.
    CHECK_RUN(r, 3);
    // The settings warning comes before the port error, and these two are the only lines.
    QCOMPARE(r.errLines(), (QStringList{QStringLiteral("Файл %1: это канал (FIFO), а не файл; настройки по умолчанию").arg(settings),
                                        QStringLiteral("Порт %1: нет такого порта").arg(port)}));
}

// ---------------------------------------------------------------- ports

void GsmKeyGuardsTest::portsThatCannotBeUsed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");  // after "Порт <port>"
    QTest::newRow("no such port") << "missing" << ": нет такого порта";
    QTest::newRow("a regular file") << "file" << ": это не последовательный порт";
    QTest::newRow("a folder") << "folder" << ": это не последовательный порт";
    QTest::newRow("/dev/null") << "/dev/null" << ": это не последовательный порт";
    QTest::newRow("a FIFO") << "fifo" << ": это не последовательный порт";
    // This problem has no colon after the port name, unlike the others.
    QTest::newRow("held by another program") << "held" << " занят";
}

void GsmKeyGuardsTest::portsThatCannotBeUsed()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QString port = dir.filePath(QStringLiteral("port"));
    std::unique_ptr<SimProcess> sim;
    QSerialPort holder;
    if (kind == QLatin1String("file")) {
        port = writeBytes(dir, QStringLiteral("port"), "a file");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(port));
    } else if (kind == QLatin1String("/dev/null")) {
        // /dev/null is a character device but no serial port.
        port = kind;
    } else if (kind == QLatin1String("fifo")) {
        port = makeFifo(dir, QStringLiteral("port"));
    } else if (kind == QLatin1String("held")) {
        sim.reset(startSim({}));
        QVERIFY2(sim->started(), qPrintable(sim->error()));
        port = sim->ptyPath();
        holder.setPortName(port);
        // The test holds the simulator's pty open, so the tool finds the port in use.
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    }
    RunSetup quick;
    quick.timeoutMs = 15000;
    // --wait 1 keeps the run short.
    const Run r = gsmKey({"--port", port, "--wait", "1", "probe"}, quick);
    CHECK_RUN(r, 3);
    QCOMPARE(r.errLines(), QStringList{QStringLiteral("Порт %1%2").arg(port, problem)});
    // A port that cannot be used puts nothing on stdout.
    QCOMPARE(r.out, QByteArray());
    if (kind == QLatin1String("file"))
        QCOMPARE(readFile(port), QByteArray("a file"));  // nothing was written into it
}

// ---------------------------------------------------------------- signals

void GsmKeyGuardsTest::hangUpEndsLikeTermination_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("modem");
    QTest::newRow("SIGHUP on the cable") << int(SIGHUP) << false;
    QTest::newRow("SIGHUP through the modem") << int(SIGHUP) << true;
    QTest::newRow("SIGTERM through the modem") << int(SIGTERM) << true;
}

void GsmKeyGuardsTest::hangUpEndsLikeTermination()
{
    QFETCH(int, signal);
    QFETCH(bool, modem);
    // A key that answers slowly enough to be stopped half-way through a restore.
    std::unique_ptr<SimProcess> sim(startSim({"--reply-delay", "100", "--role", modem ? "modem" : "device"}));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    QTemporaryDir dir;
    const QString copy = writeBytes(dir, QStringLiteral("key.json"), backupOf(30));
    Running tool(withPort(*sim, {"restore", copy}, modem));
    QVERIFY(tool.started);
    // After the third "Номер добавлен" the restore is half-way through: the numbers are erased and
    // only some are added back.
    QVERIFY2(tool.waitFor(QStringLiteral("Номер добавлен"), 3), tool.err.constData());
    tool.signal(signal);
    QVERIFY(tool.finish());
    // SIGHUP and SIGTERM end with status 130, the same status as an interruption.
    QCOMPARE(tool.status(), 130);
    const QStringList lines = tool.lines();
    QVERIFY(lines.contains(QStringLiteral("Прервано пользователем")));
    // After the command under way: the state of the job, and how to finish it.
    const QStringList stopped = lines.filter(QRegularExpression(QStringLiteral(
        "^Восстановление остановлено: номера стерты, добавлено \\d+ номер(а|ов)? из 30, конфигурация не записана\\. "
        "Запустите restore снова$")));
    // The stop line must appear exactly once.
    QVERIFY2(stopped.size() == 1, qPrintable(lines.join(u'\n')));
    // Through a modem, the tool must also shut the server down. On a direct line, it must say
    // goodbye to the key.
    if (modem) {
        QVERIFY2(lines.contains(QStringLiteral("Сервер остановлен")), qPrintable(lines.join(u'\n')));
        QTRY_VERIFY_WITH_TIMEOUT(sim->log().contains(QStringLiteral("server shut down")), 3000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(sim->log().contains(QStringLiteral("configurator said goodbye")), 3000);
    }
}

void GsmKeyGuardsTest::secondCtrlCStillSaysHowFar_data()
{
    QTest::addColumn<QString>("job");
    QTest::newRow("a restore") << "restore";
    QTest::newRow("a command the key does not answer") << "silent";
}

void GsmKeyGuardsTest::secondCtrlCStillSaysHowFar()
{
    QFETCH(QString, job);
    QTemporaryDir dir;
    std::unique_ptr<SimProcess> sim;
    // The test plays the key on this line, and only in the "silent" row.
    OwnLine line;
    std::unique_ptr<Running> tool;
    QString stopLine;
    if (job == QLatin1String("restore")) {
        sim.reset(startSim({"--reply-delay", "100"}));
        QVERIFY2(sim->started(), qPrintable(sim->error()));
        tool = std::make_unique<Running>(withPort(*sim, {"restore", writeBytes(dir, QStringLiteral("k.json"), backupOf(30))}));
        QVERIFY(tool->waitFor(QStringLiteral("Номер добавлен"), 3));
        stopLine = QStringLiteral("^Восстановление остановлено: номера стерты, добавлено \\d+ номер(а|ов)? из 30, "
                                  "конфигурация не записана\\. Запустите restore снова$");
    } else {
        // The key identifies itself, then never answers the command.
        QVERIFY(!line.path.isEmpty());
        tool = std::make_unique<Running>(QStringList{"--port", line.path, "numbers", "add", "89161234567"});
        // The tool's CONFO is answered with an identification. After that, the ADD command is read
        // and never answered.
        QVERIFY(QTest::qWaitFor([&] { return line.read().contains("CONFO"); }, 5000));
        line.write("VELTORA\r\n");
        QVERIFY(QTest::qWaitFor([&] { return line.read().contains("ADD 9973 89161234567\r"); }, 5000));
        stopLine = QStringLiteral("^Команда остановлена до ответа ключа: выполнена ли она, неизвестно\\. "
                                  "Запустите numbers add снова$");
    }
    QVERIFY(tool->started);
    // The first SIGINT starts the stop. The second comes only once "Прервано пользователем" is on
    // stderr, that is, while the tool is ending.
    tool->signal(SIGINT);
    QVERIFY(tool->waitFor(QStringLiteral("Прервано пользователем")));
    tool->signal(SIGINT);
    // Even after the second Ctrl-C, the tool must end within 5 s with status 130 and still print
    // its stop line exactly once.
    QVERIFY(tool->finish(5000));
    QCOMPARE(tool->status(), 130);
    const QStringList lines = tool->lines();
    QVERIFY2(lines.filter(QRegularExpression(stopLine)).size() == 1, qPrintable(lines.join(u'\n')));
}

void GsmKeyGuardsTest::backupInterruptedAfterItsFileWasSaved()
{
    // Through the modem the tool still tears the server down once the file
    // is saved; Ctrl-C then changes nothing of what was done.
    std::unique_ptr<SimProcess> sim(startSim({"--role", "modem", "--demo", "--reply-delay", "200"}));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("key.json"));
    Running tool(withPort(*sim, {"backup", "-o", path}, true));
    QVERIFY(tool.started);
    // With 200 ms replies through the modem, a whole backup can take long, hence the 60 s wait.
    QVERIFY2(tool.waitFor(QStringLiteral("Резервная копия сохранена"), 1, 60000), tool.err.constData());
    tool.signal(SIGINT);
    QVERIFY(tool.finish());
    // Ctrl-C after the file is saved still lets the run end with status 0.
    QVERIFY2(tool.status() == 0, qPrintable(QStringLiteral("status %1:\n%2").arg(tool.status()).arg(tool.lines().join(u'\n'))));
    // The saved file holds the five numbers of the demo key.
    QCOMPARE(backup::read(path).backup.numbers.size(), 5);
}

// ---------------------------------------------------------------- guards

void GsmKeyGuardsTest::guardsOnTheCommandLine()
{
    std::unique_ptr<SimProcess> sim(startSim({"--role", "modem", "--demo"}));
    QVERIFY2(sim->started(), qPrintable(sim->error()));
    // Who answers on a modem's port, with no key to call in.
    const Run probe = gsmKey({"--port", sim->ptyPath(), "--modem", "probe"});
    CHECK_RUN(probe, 0);
    QCOMPARE(probe.out, QByteArray("modem\n"));
    // The window's box and the key's call-in SMS carry four digits at most:
    // a longer password is refused before the port is touched.
    const Run password = gsmKey(withPort(*sim, {"password", "12345"}, true));
    CHECK_RUN(password, 2);
    QCOMPARE(password.errLines(), QStringList{QStringLiteral("Новый пароль \"12345\": нужно от 1 до 4 цифр")});
    // No CHPASS in the simulator's log shows that nothing was sent to the key.
    QVERIFY(!sim->log().contains(QStringLiteral("CHPASS")));
}

// QTEST_GUILESS_MAIN needs no GUI application. The .moc include is required because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(GsmKeyGuardsTest)
#include "test_gsm_key_guards.moc"
