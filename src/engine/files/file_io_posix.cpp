// Reading and saving files on Linux and other POSIX systems.
#include "engine/files/file_io.h"
#include "engine/values/texts.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }
QString fromNative(const QByteArray& path) { return QFile::decodeName(path); }

// What a path that is no regular file is, or "" for a regular file.
QString notRegular(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return texts::kIsFolder;
    if (S_ISFIFO(mode))
        return texts::kIsFifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return texts::kIsDevice;
    if (S_ISSOCK(mode))
        return texts::kIsSocket;
    return texts::kNotRegularFile;
}

// "/a/b" and "c" -> "/a/b/c"; "/" and "c" -> "/c".
QByteArray join(const QByteArray& dir, const QByteArray& name)
{
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QList<QByteArray> components(const QByteArray& path)
{
    QList<QByteArray> out;
    for (const QByteArray& c : path.split('/'))
        if (!c.isEmpty() && c != ".")
            out << c;
    return out;
}

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a path walk

// The output path walked one name at a time, every symbolic link followed,
// as the kernel walks it. A link that the protected-symlinks rule would not
// let this user follow is noted (the first one) and followed all the same,
// so that the refusal can name the file it leads to.
struct Walk {
    QByteArray real;          // the target, no link left in it
    bool followedLink = false;
    QString refusedLink;      // "ссылка ... принадлежит другому пользователю", or ""
    QString error;            // a reason the path cannot lead to a file, or ""
};

Walk walk(const QString& path)
{
    Walk w;
    QByteArray start = native(path);
    if (!start.startsWith('/'))
        start = join(native(QDir::currentPath()), start);
    QList<QByteArray> pending = components(start);
    QByteArray resolved("/");
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray name = pending.takeFirst();
        if (name == "..") {
            resolved = parentOf(resolved);
            continue;
        }
        const QByteArray candidate = join(resolved, name);
        struct stat st {};
        if (::lstat(candidate.constData(), &st) != 0) {
            if (errno == ENOENT && pending.isEmpty()) {
                resolved = candidate;  // a new file
                break;
            }
            w.error = errno == ENOENT ? texts::kNoFolder.arg(fromNative(candidate)) : reason(errno);
            w.real = candidate;
            return w;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) {
                w.error = reason(ELOOP);
                w.real = candidate;
                return w;
            }
            w.followedLink = true;
            // The kernel's protected-symlinks rule: in a world-writable folder
            // with the sticky bit, a link is followed only by its owner or the
            // folder's owner; anybody may plant one there.
            struct stat folder {};
            if (w.refusedLink.isEmpty() && ::stat(resolved.constData(), &folder) == 0 && (folder.st_mode & S_ISVTX)
                && (folder.st_mode & S_IWOTH) && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid)
                w.refusedLink = texts::kLinkInSharedFolderForeign
                                    .arg(fromNative(candidate), fromNative(resolved));
            QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
            const ssize_t n = ::readlink(candidate.constData(), target.data(), size_t(target.size()));
            if (n < 0 || n >= target.size()) {
                w.error = reason(n < 0 ? errno : ENAMETOOLONG);
                w.real = candidate;
                return w;
            }
            target.truncate(n);
            if (target.startsWith('/'))
                resolved = "/";
            pending = components(target) + pending;
            continue;
        }
        if (!pending.isEmpty() && !S_ISDIR(st.st_mode)) {
            w.error = texts::kNotAFolder.arg(fromNative(candidate));
            w.real = candidate;
            return w;
        }
        resolved = candidate;
    }
    w.real = resolved;
    return w;
}

// Writes all of bytes to fd, going on after a partial write; false with
// errno set on failure.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

int openRegular(const QString& path, QString* problem)
{
    const QByteArray name = native(path);
    // Looked at first, so that a device or a FIFO is never even opened; then
    // the opened file is looked at again, in case it was swapped meanwhile.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        *problem = errno == ENOENT || errno == ENOTDIR ? texts::kNotFound
                   : errno == EACCES                   ? texts::kNoReadAccess
                                                       : texts::kCannotOpen;
        return -1;
    }
    if (const QString what = notRegular(st.st_mode); !what.isEmpty()) {
        *problem = what;
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *problem = errno == EACCES ? texts::kNoReadAccess : texts::kCannotOpen;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *problem = notRegular(st.st_mode);
        if (problem->isEmpty())
            *problem = texts::kCannotOpen;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool isSpecial(const QString& path)
{
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

SaveTarget saveTarget(const QString& path)
{
    SaveTarget t;
    const Walk w = walk(path);
    t.path = fromNative(w.real);
    t.name = w.followedLink ? t.path : path;
    auto refuse = [&](const QString& why) {
        t.error = saveMessage(t.name, why);
        return t;
    };
    if (!w.error.isEmpty())
        return refuse(w.error);
    if (!w.refusedLink.isEmpty())
        return refuse(w.refusedLink);
    const QByteArray real = w.real;
    struct stat st {};
    if (::lstat(real.constData(), &st) == 0) {
        if (const QString what = notRegular(st.st_mode); !what.isEmpty())
            return refuse(what);
        if (st.st_uid != ::geteuid())
            return refuse(texts::kFileOwnedByOther);
        if (::access(real.constData(), W_OK) != 0)
            return refuse(reason(errno));
    }
    // The new content is written beside the target, in its folder.
    if (::access(parentOf(real).constData(), W_OK | X_OK) != 0)
        return refuse(errno == EACCES ? texts::kNoWriteAccessToFolder.arg(fromNative(parentOf(real)))
                                      : reason(errno));
    return t;
}

QString save(const QString& path, const QByteArray& bytes, Access access)
{
    const SaveTarget target = saveTarget(path);
    if (!target.ok())
        return target.error;
    const QByteArray real = native(target.path);
    const QByteArray folder = parentOf(real);
    const QByteArray base = real.mid(folder.size() + (folder.endsWith('/') ? 0 : 1));
    QByteArray temporary = join(folder, "." + base + ".XXXXXX");
    auto fail = [&](int error) { return saveMessage(target.name, reason(error)); };

    // Created for this user alone; the file's own permissions follow once
    // its content is complete.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return fail(error);
    };
    mode_t mode = 0600;
    if (access == Access::Usual) {
        struct stat st {};
        mode = ::stat(real.constData(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    }
    if (!writeAll(fd, bytes))
        return abandon(errno);
    if (::fchmod(fd, mode) != 0)
        return abandon(errno);
    // A full disk may only show when the written data goes to the disk.
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return fail(error);
    }
    if (::rename(temporary.constData(), real.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return fail(error);
    }
    // The new name itself lasts once the folder is on the disk; the file is
    // in place already, so a folder that cannot be synced changes nothing.
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace files
