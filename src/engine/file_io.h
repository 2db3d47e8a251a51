#pragma once
// Reading and writing the whole of a small file, with one-line Russian
// messages that name the file ("Файл list.csv: не найден").

#include <QByteArray>
#include <QString>

namespace files {

// "Файл NAME: problem": how every file message begins.
QString message(const QString& name, const QString& problem);

struct ReadResult {
    QByteArray bytes;  // at most the cap given to read(); empty on error
    qint64 size = 0;   // the file's size on disk (bytes read for a file without one)
    QString error;     // one line naming the file; empty when the file was read
    bool ok() const { return error.isEmpty(); }
};

// Reads at most cap bytes from the start of the file at path. A missing
// file, a folder and a file that cannot be opened give an error; a longer
// file is cut at cap and its size tells the caller by how much.
ReadResult read(const QString& path, qint64 cap);

// Writes bytes as the whole new content of path, through a temporary file
// that replaces the old one only when everything was written, so a failed
// save leaves an existing file as it was. Returns "" or one line naming the file.
QString save(const QString& path, const QByteArray& bytes);

}  // namespace files
