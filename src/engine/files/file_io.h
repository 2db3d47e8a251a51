#pragma once
// Reading and writing the whole of a small file, with one-line Russian
// messages that name the file ("Файл list.csv: не найден", "Не удается
// сохранить файл key.json: нет места на диске").
//
// Reading takes regular files only: a FIFO, a device or a socket is refused
// at once, before anything could wait on it.
//
// Saving writes a temporary file beside the target, checks every write,
// flushes it to the disk and renames it over the target only then, so a
// failed save leaves an existing file as it was. Symbolic links in the path
// are followed as the kernel's protected-symlinks rule allows: a link in a
// world-writable folder with the sticky bit (like /tmp) only when it belongs
// to this user or to the folder's owner. A target that belongs to another
// user, or is not a regular file, is refused; messages name the real target.

#include <QByteArray>
#include <QString>

namespace files {

// "Файл NAME: problem": how every message about a file read begins.
QString message(const QString& name, const QString& problem);
// "Не удается сохранить файл NAME: reason": every failed save.
QString saveMessage(const QString& name, const QString& reason);

struct ReadResult {
    QByteArray bytes;  // at most the cap given to read(); empty on error
    qint64 size = 0;   // the file's size on disk
    QString error;     // one line naming the file; empty when the file was read
    bool ok() const { return error.isEmpty(); }
};

// Reads at most cap bytes from the start of the regular file at path. A
// missing file, a folder, anything else that is not a regular file and a file
// that cannot be opened give an error; a longer file is cut at cap and its
// size tells the caller by how much.
ReadResult read(const QString& path, qint64 cap);

// Opens the regular file at path for reading without waiting on anything
// (a FIFO with no writer, a device): the descriptor, or -1 and *problem set
// to why ("не найден", "это канал (FIFO), а не файл", ...).
int openRegular(const QString& path, QString* problem);

// Whether something that is neither a regular file nor a folder is at path
// (a FIFO, a device, a socket).
bool isSpecial(const QString& path);

// Who may read a saved file: as the user's files are (a new file by the
// umask, an existing one keeps its permissions), or its owner only (0600, for
// files that hold the key's password).
enum class Access { Usual, OwnerOnly };

struct SaveTarget {
    QString path;   // the file a save would replace or create, its links followed
    QString name;   // the file as messages name it: as given, or the real target behind a link
    QString error;  // "Не удается сохранить файл ...: why"; empty when it may be saved
    bool ok() const { return error.isEmpty(); }
};

// Where a save to path would write, and whether it may: checked before a
// long job so that nothing is read from the key for a file that cannot be saved.
SaveTarget saveTarget(const QString& path);

// Writes bytes as the whole new content of path. Returns "" or the one line
// of saveMessage().
QString save(const QString& path, const QByteArray& bytes, Access access = Access::Usual);

// Why a system call failed, in the messages' words ("нет места на диске").
QString reason(int error);

}  // namespace files
