// Files written truthfully and read without waiting: a save that fails at any
// point (a full disk, a folder, a device, a FIFO, no rights) leaves the old
// file as it was and says why; symbolic links are followed as the kernel's
// protected-symlinks rule allows; files that hold the password are the
// owner's alone; and reading refuses anything that is not a regular file at
// once, where opening it could wait for ever.

#include "engine/files/backup_file.h"
#include "engine/files/file_io.h"
#include "support/file_size_limit.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Users that own nothing on a test machine.
constexpr uid_t kOtherUser = 65534;
// Must differ from kOtherUser: in the link test this user owns the shared folder and, when
// linkByFolderOwner is set, the link too, while kOtherUser plays a link owner who is not the
// folder's owner.
constexpr uid_t kThirdUser = 65533;

// Only an effective uid of 0 may chown to other users and write past permission bits, so the tests
// that need either of these check this first and skip or run accordingly.
bool isRoot() { return ::geteuid() == 0; }

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // An unopenable file yields a marker rather than an empty array, so it never equals real or
    // empty expected content, and a failed comparison shows why.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so results compare directly with 0644 or 0600. A failed stat gives 0, which
    // matches no expected mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool isCharacterDevice(const QString& path)
{
    struct stat st {};
    // lstat, not stat, so a link is not taken for the device it points at. After a save this shows
    // the device path itself was not replaced by a regular file.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Everything in the folder, hidden files too: a failed save leaves no
// temporary file behind.
QStringList entries(const QString& folder)
{
    // Sorted by name so a list can be compared as written; QDir::Hidden is what brings dot-named
    // temporary files into view.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs f; should f block (on a FIFO nobody writes to), a writer comes after
// two seconds, so that the test fails instead of hanging.
template <class F>
auto unblockingFifo(const QString& fifo, F f)
{
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    // The predicate guards against spurious wakeups and against a notify sent before the wait
    // began; without it the rescuer could open the FIFO after f had already returned.
    std::thread rescuer([&] {
        std::unique_lock lock(m);
        if (!done.wait_for(lock, std::chrono::seconds(2), [&] { return finished; })) {
            // Opening for writing releases a reader stuck opening the FIFO. O_NONBLOCK keeps the
            // rescuer itself from waiting: with no reader, POSIX makes this open fail, and the
            // failure is ignored.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    // f runs on the calling thread. The rescuer is joined before returning, so it never outlives
    // m, done and finished, which live in this frame.
    auto result = f();
    {
        std::lock_guard lock(m);
        // Set under the mutex so the rescuer sees it either before it waits or on the notify.
        // Unlocked, the notify could be lost, and the rescuer would wait two seconds and then
        // touch the FIFO for nothing.
        finished = true;
    }
    done.notify_one();
    rescuer.join();
    return result;
}

}  // namespace

class FileIoTest : public QObject {
    Q_OBJECT
private slots:
    void saveReplacesTheFileWhole();
    void savedPermissions();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void symbolicLinksFollowedAsTheKernelWould_data();
    void symbolicLinksFollowedAsTheKernelWould();
    void anotherUsersFileIsRefused();
    void readTakesRegularFilesOnly_data();
    void readTakesRegularFilesOnly();
};

void FileIoTest::saveReplacesTheFileWhole()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("out.csv"), "old content that is longer");
    // files::save returns an empty string on success and the error text otherwise. The new content
    // is shorter than the old, so any tail of the old text left in the file would show here.
    QCOMPARE(files::save(path, "new"), QString());
    QCOMPARE(readBytes(path), QByteArray("new"));
    // 1 << 20 is 1048576 bytes, which is large enough to show that no partial write is taken for a
    // whole one.
    const QByteArray big(1 << 20, 'x');
    QCOMPARE(files::save(dir.filePath(QStringLiteral("big.bin")), big), QString());
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("big.bin"))), big);
    // Only the two saved files remain, so neither save left a temporary file beside its target.
    QCOMPARE(entries(dir.path()), (QStringList{"big.bin", "out.csv"}));

    // A relative name is saved in the current folder.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString saved = files::save(QStringLiteral("relative.csv"), "r");
    // Restored before the check, because a failing QCOMPARE returns at once and would leave the
    // process inside a folder that is removed at scope end.
    QDir::setCurrent(before);
    QCOMPARE(saved, QString());
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("relative.csv"))), QByteArray("r"));
}

void FileIoTest::savedPermissions()
{
    QTemporaryDir dir;
    // A fixed umask makes a new file's mode predictable: 0666 & ~022 = 0644, as checked for fresh
    // below. The old mask is put back before the modes are read.
    const mode_t mask = ::umask(022);
    const QString fresh = dir.filePath(QStringLiteral("fresh.csv"));
    QCOMPARE(files::save(fresh, "a"), QString());
    const QString kept = writeFile(dir, QStringLiteral("kept.csv"), "old");
    QVERIFY(::chmod(QFile::encodeName(kept).constData(), 0640) == 0);
    // A replaced file keeps its own mode (0640 here) rather than taking the umask's default.
    QCOMPARE(files::save(kept, "b"), QString());
    // A backup holds the key's password: its owner's alone, new or replaced.
    const QString backup = dir.filePath(QStringLiteral("key.json"));
    QCOMPARE(files::save(backup, "{}", files::Access::OwnerOnly), QString());
    const QString widened = writeFile(dir, QStringLiteral("old.json"), "{}");
    QVERIFY(::chmod(QFile::encodeName(widened).constData(), 0644) == 0);
    // OwnerOnly narrows even a file that was 0644 to 0600.
    QCOMPARE(files::save(widened, "{ }", files::Access::OwnerOnly), QString());
    const QString written = dir.filePath(QStringLiteral("written.json"));
    // backup::write gets 0600 although this call passes no Access, so owner-only comes from the
    // backup writer itself.
    QCOMPARE(backup::write(written, backup::Backup{{}, QByteArray(60, '\0'), QDateTime::currentDateTimeUtc(), "COM1"}),
             QString());
    ::umask(mask);
    QCOMPARE(modeOf(fresh), mode_t(0644));
    QCOMPARE(modeOf(kept), mode_t(0640));
    QCOMPARE(modeOf(backup), mode_t(0600));
    QCOMPARE(modeOf(widened), mode_t(0600));
    QCOMPARE(modeOf(written), mode_t(0600));
}

void FileIoTest::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");  // after "Не удается сохранить файл <target>: "
    QTest::newRow("the disk fills up") << "full" << "превышен допустимый размер файла";
    QTest::newRow("a folder") << "folder" << "это папка, а не файл";
    QTest::newRow("a FIFO") << "fifo" << "это канал (FIFO), а не файл";
    QTest::newRow("/dev/full") << "/dev/full" << "это устройство, а не файл";
    // The '@' in a reason stands for the temporary folder's path, which is unknown when the rows
    // are made; the test replaces it.
    QTest::newRow("a folder that does not exist") << "missing" << "нет папки @/missing";
    QTest::newRow("a read-only file") << "read-only file" << "нет прав на запись";
    QTest::newRow("a read-only folder") << "read-only folder" << "нет прав на запись в папку @/locked";
}

void FileIoTest::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    reason.replace(u'@', dir.path());
    const QByteArray old = "89161234567;12\r\n";
    const QByteArray fresh(4096, 'n');
    QString target = writeFile(dir, QStringLiteral("list.csv"), old);
    QString error;
    if (kind == QLatin1String("full")) {
        // The limit holds only while disk lives, so writeFile above was unaffected. The 4096 bytes
        // of fresh exceed its 100 bytes.
        const FileSizeLimit disk(100);
        error = files::save(target, fresh);
    } else if (kind == QLatin1String("folder")) {
        target = dir.filePath(QStringLiteral("folder.csv"));
        QVERIFY(QDir().mkdir(target));
        error = files::save(target, fresh);
    } else if (kind == QLatin1String("fifo")) {
        target = dir.filePath(QStringLiteral("pipe.csv"));
        QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0);
        // Opening a FIFO nobody reads could wait for ever; with the rescuer, the row fails on its
        // message instead of hanging.
        error = unblockingFifo(target, [&] { return files::save(target, fresh); });
    } else if (kind == QLatin1String("/dev/full")) {
        target = fullDevice(dir);
        QVERIFY(!target.isEmpty());
        error = files::save(target, fresh);
        // The path must still be a character device afterwards: the save refused the device rather
        // than putting a regular file in its place.
        QVERIFY(isCharacterDevice(target));
    } else if (kind == QLatin1String("missing")) {
        target = dir.filePath(QStringLiteral("missing/list.csv"));
        error = files::save(target, fresh);
    } else {
        if (isRoot())
            QSKIP("this user writes without write permission");
        if (kind == QLatin1String("read-only file")) {
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0444) == 0);
        } else {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
            target = writeFile(dir, QStringLiteral("locked/list.csv"), old);
            // The folder is made read-only only after the file is written, so the old file exists
            // but nothing can be created beside it. It is opened again after the save so the
            // temporary folder can be removed.
            QVERIFY(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("locked"))).constData(), 0555) == 0);
        }
        error = files::save(target, fresh);
        ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("locked"))).constData(), 0755);
    }
    QCOMPARE(error, QStringLiteral("Не удается сохранить файл %1: %2").arg(target, reason));
    // For the folder, FIFO, device and missing-folder rows there is no regular file holding old
    // content to compare.
    if (QFileInfo(target).isFile())
        QCOMPARE(readBytes(target), old);
    // Nothing left behind: no temporary file beside the target.
    const QString folder = QFileInfo(target).absolutePath();
    // Only folders inside the temporary directory are checked, since a target elsewhere may sit
    // among dot files this test did not make.
    if (folder.startsWith(dir.path()))
        for (const QString& name : entries(folder))
            QVERIFY2(!name.startsWith(u'.'), qPrintable(name));
}

void FileIoTest::symbolicLinksFollowedAsTheKernelWould_data()
{
    // A link "shared/out.json" in a folder "shared" that points at a file
    // "victim.json" outside it.
    QTest::addColumn<bool>("ownLink");       // the link is this user's, else another's
    QTest::addColumn<bool>("linkByFolderOwner");  // the link belongs to the folder's owner
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("throughOwnLink");     // saved through a link of this user's to the shared one
    QTest::addColumn<bool>("followed");
    // Only a link in a sticky folder that others may write, owned neither by this user nor by the
    // folder's owner, is refused. Each following row changes one of those conditions and is
    // followed. The second row shows the refusal holds even when the shared link is reached
    // through one's own link.
    QTest::newRow("another's link in a sticky shared folder") << false << false << 01777 << false << false;
    QTest::newRow("reached through a link of one's own") << false << false << 01777 << true << false;
    QTest::newRow("one's own link there") << true << false << 01777 << false << true;
    QTest::newRow("the folder owner's link") << false << true << 01777 << false << true;
    QTest::newRow("another's link, folder not sticky") << false << false << 0777 << false << true;
    QTest::newRow("another's link, sticky folder only its owner writes") << false << false << 01755 << false << true;
}

void FileIoTest::symbolicLinksFollowedAsTheKernelWould()
{
    QFETCH(bool, ownLink);
    QFETCH(bool, linkByFolderOwner);
    QFETCH(int, folderMode);
    QFETCH(bool, throughOwnLink);
    QFETCH(bool, followed);
    // Without root only the row with one's own link runs.
    if (!isRoot() && !ownLink)
        QSKIP("links and folders of another user can only be made by root");
    QTemporaryDir dir;
    const QString victim = writeFile(dir, QStringLiteral("victim.json"), "precious");
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    const QByteArray sharedName = QFile::encodeName(shared);
    const QString link = shared + QStringLiteral("/out.json");
    QVERIFY(QFile::link(victim, link));
    if (!ownLink) {
        QVERIFY(::chown(sharedName.constData(), kThirdUser, kThirdUser) == 0);
        // lchown changes the owner of the link itself, not of victim.json it points at.
        QVERIFY(::lchown(QFile::encodeName(link).constData(), linkByFolderOwner ? kThirdUser : kOtherUser, 0) == 0);
    }
    QVERIFY(::chmod(sharedName.constData(), mode_t(folderMode)) == 0);
    QString path = link;
    if (throughOwnLink) {
        path = dir.filePath(QStringLiteral("mine.json"));
        // This link lies outside shared and points at the shared link, so resolving it still
        // passes through the other user's link.
        QVERIFY(QFile::link(link, path));
    }

    const QString error = files::save(path, "planted", files::Access::OwnerOnly);
    if (followed) {
        QCOMPARE(error, QString());
        QCOMPARE(readBytes(victim), QByteArray("planted"));
        // The victim's content changed while the path stayed a link, so the save wrote through the
        // link instead of replacing it with a new file.
        QVERIFY(QFileInfo(link).isSymLink());  // the link stays a link
    } else {
        // The message names the file the link leads to.
        QCOMPARE(error, QStringLiteral("Не удается сохранить файл %1: ссылка %2 в общей папке %3 "
                                       "принадлежит другому пользователю")
                            .arg(victim, link, shared));
        QCOMPARE(readBytes(victim), QByteArray("precious"));
        // The same text must come from saveTarget, so a refusal shown before a job starts matches
        // the one its save would give.
        QCOMPARE(files::saveTarget(path).error, error);  // the check before a long job says the same
    }
}

void FileIoTest::anotherUsersFileIsRefused()
{
    if (!isRoot())
        QSKIP("a file of another user can only be made by root");
    QTemporaryDir dir;
    const QString theirs = writeFile(dir, QStringLiteral("theirs.csv"), "theirs");
    // Root could write this file regardless of mode; the refusal must come from its owner alone.
    QVERIFY(::chown(QFile::encodeName(theirs).constData(), kOtherUser, kOtherUser) == 0);
    QCOMPARE(files::save(theirs, "mine"),
             QStringLiteral("Не удается сохранить файл %1: файл принадлежит другому пользователю").arg(theirs));
    QCOMPARE(readBytes(theirs), QByteArray("theirs"));
    // Reached through a link (not in a shared folder), the real file is named.
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    QVERIFY(QFile::link(theirs, link));
    // The link lies in a folder that is not sticky, so it is followed, and the message names the
    // file it leads to, not the link.
    QCOMPARE(files::save(link, "mine"),
             QStringLiteral("Не удается сохранить файл %1: файл принадлежит другому пользователю").arg(theirs));
}

void FileIoTest::readTakesRegularFilesOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("a FIFO nobody writes to") << "fifo" << "это канал (FIFO), а не файл";
    QTest::newRow("a device") << "/dev/null" << "это устройство, а не файл";
    QTest::newRow("a socket") << "socket" << "это сокет, а не файл";
    QTest::newRow("a folder") << "folder" << "это папка, а не файл";
    QTest::newRow("nothing") << "missing" << "не найден";
    QTest::newRow("a link to a FIFO") << "link" << "это канал (FIFO), а не файл";
}

void FileIoTest::readTakesRegularFilesOnly()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("input"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Made for every row because unblockingFifo below always needs a FIFO to rescue; only the fifo
    // and link rows read it.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    int socketFd = -1;
    if (kind == QLatin1String("fifo")) {
        path = fifo;
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(fifo, path));
    } else if (kind == QLatin1String("/dev/null")) {
        path = kind;
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("socket")) {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // sun_path must also hold the terminating NUL. address is zero-initialised, so copying the
        // name's bytes leaves that NUL in place.
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        // Binding creates the socket file at path; the descriptor is closed after the read, and
        // the folder's removal takes the file.
        QVERIFY(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
    }
    const files::ReadResult r = unblockingFifo(fifo, [&] { return files::read(path, 1000); });
    if (socketFd >= 0)
        ::close(socketFd);
    // The message carries the path as given, so in the link row it names the link while the
    // problem is the FIFO's.
    QCOMPARE(r.error, QStringLiteral("Файл %1: %2").arg(path, problem));
    QCOMPARE(r.bytes, QByteArray());

    // A regular file is read, cut at the cap, with its size told.
    const QString plain = writeFile(dir, QStringLiteral("plain.csv"), QByteArray(50, 'a'));
    // With a cap of 20 on a 50-byte file, bytes holds the first 20 while size reports all 50, so a
    // caller can tell the content was cut.
    const files::ReadResult cut = files::read(plain, 20);
    QVERIFY(cut.ok());
    QCOMPARE(cut.bytes, QByteArray(20, 'a'));
    QCOMPARE(cut.size, qint64(50));

    // A file that tells no size is read to its end all the same.
    const files::ReadResult sizeless = files::read(QStringLiteral("/proc/self/status"), 1 << 20);
    QVERIFY(sizeless.ok());
    QVERIFY(sizeless.bytes.contains("Name:"));
    QCOMPARE(sizeless.size, qint64(sizeless.bytes.size()));
}

// The .moc include supplies the meta-object code that Q_OBJECT needs for a class declared in this
// .cpp.
QTEST_GUILESS_MAIN(FileIoTest)
#include "test_file_io.moc"
