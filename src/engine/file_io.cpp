/*
 * Reads up to a cap from the start of a file, or writes a file's whole content through QSaveFile,
 * and reports every failure as one line built by message. Errors are returned as values, not
 * thrown: an empty string from save or ReadResult::ok() means success.
 */
#include "engine/file_io.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace files {

QString message(const QString& name, const QString& problem)
{
    return QStringLiteral("Файл %1: %2").arg(name, problem);
}

ReadResult read(const QString& path, qint64 cap)
{
    ReadResult out;
    const QFileInfo info(path);
    // The folder test comes before the existence test, because a folder also exists and would
    // otherwise get the open or read message.
    if (info.isDir()) {
        out.error = message(path, QStringLiteral("это папка, а не файл"));
        return out;
    }
    if (!info.exists()) {
        out.error = message(path, QStringLiteral("не найден"));
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = message(path, file.error() == QFileDevice::PermissionsError
                                      ? QStringLiteral("нет прав на чтение")
                                      : QStringLiteral("не удается открыть"));
        return out;
    }
    // A 10-byte file read with cap 4 gives 4 bytes, and size 10 below.
    out.bytes = file.read(cap);
    if (file.error() != QFileDevice::NoError) {
        // Clearing keeps to the rule that bytes are empty whenever error is set.
        out.bytes.clear();
        out.error = message(path, QStringLiteral("не удается прочитать"));
        return out;
    }
    // Devices and pipes have no size on disk: what was read is all we know.
    out.size = std::max<qint64>(file.size(), out.bytes.size());
    return out;
}

QString save(const QString& path, const QByteArray& bytes)
{
    if (QFileInfo(path).isDir())
        return message(path, QStringLiteral("это папка, а не файл"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return message(path, QStringLiteral("не удается сохранить"));
    // An uncommitted save file is thrown away: the old file stays.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return message(path, QStringLiteral("не удается сохранить"));
    return {};
}

}  // namespace files
