#pragma once
// A whole-key backup: every number with its apartment and the 60-byte
// configuration block, with when and from which port it was taken, in one
// JSON file. The block's hexadecimal text is what restores the key; the
// decoded settings beside it are for people reading the file.

#include "engine/values/key_number.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace backup {

inline const QString kFormat = QStringLiteral("gsm-key-backup");
constexpr int kVersion = 1;

// Backup files above this size are refused without being parsed.
constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

struct Backup {
    QList<KeyNumber> numbers;  // in the key's order
    QByteArray block;          // the 60-byte configuration block
    QDateTime taken;           // when it was read from the key; written as UTC
    QString port;              // the port it was read through
};

// The file's bytes for a backup.
QByteArray toJson(const Backup& backup);

struct ReadResult {
    Backup backup;
    QString error;  // one line naming the file and the problem; empty when valid
    bool ok() const { return error.isEmpty(); }
};

// Checks and reads a backup from a file's bytes; name is used in the message only.
ReadResult fromJson(const QByteArray& bytes, const QString& name);

// Writes the backup to path so that an existing file is replaced only by a
// complete one, readable by its owner only (it holds the key's password).
// Returns "" or one line naming the file.
QString write(const QString& path, const Backup& backup);

// Reads and checks the backup file at path.
ReadResult read(const QString& path);

}  // namespace backup
