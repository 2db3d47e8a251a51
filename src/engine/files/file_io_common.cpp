// What reading and saving files share on every system: the messages, and
// reading a file whose descriptor the system's own openRegular() gave.
#include "engine/files/file_io.h"
#include "engine/values/texts.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace files {

QString message(const QString& name, const QString& problem)
{
    return texts::kFileProblem.arg(name, problem);
}

QString saveMessage(const QString& name, const QString& reason)
{
    return texts::kCannotSaveFile.arg(name, reason);
}

QString reason(int error)
{
    switch (error) {
    case ENOSPC: return texts::kDiskFull;
#ifdef EDQUOT
    case EDQUOT: return texts::kQuotaExceeded;
#endif
    case EFBIG: return texts::kFileSizeLimit;
    case EACCES:
    case EPERM: return texts::kNoWriteAccess;
    case EROFS: return texts::kReadOnlyDisk;
    case EIO: return texts::kIoError;
#ifdef ELOOP
    case ELOOP: return texts::kTooManyLinks;
#endif
    case ENAMETOOLONG: return texts::kNameTooLong;
    case EPIPE: return texts::kPipeClosed;
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

ReadResult read(const QString& path, qint64 cap)
{
    ReadResult out;
    QString problem;
    const int fd = openRegular(path, &problem);
    if (fd < 0) {
        out.error = message(path, problem);
        return out;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        out.error = message(path, texts::kCannotOpen);
        return out;
    }
    // Read to the end or to the cap; a file that tells no size (in /proc)
    // is read all the same.
    const qint64 size = std::max<qint64>(file.size(), 0);
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min<qint64>(cap, size + 1)));
    char chunk[65536];
    while (bytes.size() < cap) {
        const qint64 n = file.read(chunk, std::min<qint64>(qint64(sizeof chunk), cap - bytes.size()));
        if (n < 0) {
            out.error = message(path, texts::kCannotRead);
            return out;
        }
        if (n == 0)
            break;
        bytes.append(chunk, qsizetype(n));
    }
    out.bytes = bytes;
    out.size = std::max<qint64>(size, out.bytes.size());
    return out;
}

}  // namespace files
