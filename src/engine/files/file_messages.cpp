// The messages about files, the same on every system.
#include "engine/files/file_io.h"
#include "engine/values/texts.h"

#include <cerrno>
#include <cstring>

namespace files {

// Fills texts::kFileProblem with the name and the problem; fleet's reasonOnly calls it with an
// empty problem to get the prefix it strips.
QString message(const QString& name, const QString& problem)
{
    return texts::kFileProblem.arg(name, problem);
}

QString saveMessage(const QString& name, const QString& reason)
{
    return texts::kCannotSaveFile.arg(name, reason);
}

// EDQUOT and ELOOP have cases only where the system defines them; any other code falls back to
// strerror's text, decoded from the local 8-bit encoding.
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

}  // namespace files
