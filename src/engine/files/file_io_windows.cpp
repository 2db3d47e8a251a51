// Reading and saving files on Windows. The same promises as on Linux: only
// regular files are read, and a save writes a temporary file beside the
// target, flushes it to the disk and only then puts it in the target's place,
// so a failed save leaves an existing file as it was. Access to a saved file
// follows the folder's permissions, as every file a user makes there; the
// user's own folders are private to the user.

#include "engine/files/file_io.h"
#include "engine/values/texts.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace files {

namespace {

std::wstring wide(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

// What a path that is no regular file is, or "" for a regular file or nothing.
QString notRegular(const QFileInfo& info)
{
    if (!info.exists() || info.isFile())
        return {};
    if (info.isDir())
        return texts::kIsFolder;
    return texts::kNotRegularFile;
}

// Why a Windows call failed, in the messages' words.
QString systemReason(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return texts::kDiskFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return texts::kNoWriteAccess;
    case ERROR_WRITE_PROTECT: return texts::kReadOnlyDisk;
    case ERROR_FILENAME_EXCED_RANGE: return texts::kNameTooLong;
    case ERROR_CRC:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return texts::kIoError;
    default: break;
    }
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                         | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString out = n > 0 ? QString::fromWCharArray(text, int(n)).trimmed() : QStringLiteral("ошибка %1").arg(error);
    ::LocalFree(text);
    if (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    return out;
}

}  // namespace

int openRegular(const QString& path, QString* problem)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *problem = texts::kNotFound;
        return -1;
    }
    if (const QString what = notRegular(info); !what.isEmpty()) {
        *problem = what;
        return -1;
    }
    const int fd = ::_wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        *problem = errno == EACCES ? texts::kNoReadAccess : texts::kCannotOpen;
        return -1;
    }
    return fd;
}

bool isSpecial(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile() && !info.isDir();
}

SaveTarget saveTarget(const QString& path)
{
    SaveTarget t;
    const QFileInfo info(path);
    // A link (a symbolic link or a junction) is followed to its target.
    t.path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    t.name = info.isSymLink() ? t.path : path;
    auto refuse = [&](const QString& why) {
        t.error = saveMessage(t.name, why);
        return t;
    };
    const QFileInfo target(t.path);
    if (const QString what = notRegular(target); !what.isEmpty())
        return refuse(what);
    if (target.exists() && !target.isWritable())
        return refuse(texts::kNoWriteAccess);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists())
        return refuse(texts::kNoFolder.arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
    if (!folder.isDir())
        return refuse(texts::kNotAFolder.arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
    return t;
}

QString save(const QString& path, const QByteArray& bytes, Access)
{
    const SaveTarget target = saveTarget(path);
    if (!target.ok())
        return target.error;
    const QFileInfo info(target.path);
    auto fail = [&](DWORD error) { return saveMessage(target.name, systemReason(error)); };

    // A new temporary name beside the target; CREATE_NEW never opens a file
    // that is there already.
    HANDLE h = INVALID_HANDLE_VALUE;
    std::wstring temporary;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        const QString name = QStringLiteral(".%1.%2").arg(info.fileName()).arg(QRandomGenerator::global()->generate() % 1000000u, 6, 10, QLatin1Char('0'));
        temporary = wide(info.absolutePath() + QLatin1Char('/') + name);
        h = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return fail(::GetLastError());
    }
    if (h == INVALID_HANDLE_VALUE)
        return fail(ERROR_FILE_EXISTS);
    auto abandon = [&](DWORD error) {
        ::CloseHandle(h);
        ::DeleteFileW(temporary.c_str());
        return fail(error);
    };
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<qsizetype>(left, 1 << 20));
        if (!::WriteFile(h, p, chunk, &written, nullptr))
            return abandon(::GetLastError());
        if (written == 0)
            return abandon(ERROR_WRITE_FAULT);
        p += written;
        left -= written;
    }
    // A full disk may only show when the written data goes to the disk.
    if (!::FlushFileBuffers(h))
        return abandon(::GetLastError());
    if (!::CloseHandle(h)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        return fail(error);
    }
    if (!::MoveFileExW(temporary.c_str(), wide(target.path).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        return fail(error);
    }
    return {};
}

}  // namespace files
