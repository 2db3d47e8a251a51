#pragma once
// The 60-byte configuration block shown as text, one "name: value" line per
// setting in the order of the block, named as on the window's pages; and
// configuration files (".fcd", the block's 60 bytes and nothing else).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace conf_text {

struct Setting {
    QString name;   // "Режим реле"
    QString value;  // "Импульс"
};

// Every setting of a 60-byte block, in block order; nothing for a block of
// another size. Durations carry their units, options are "да" or "нет",
// keys are 12 hexadecimal digits, most significant first, or "нет" as the
// window leaves a key cell empty.
QList<Setting> settings(const QByteArray& block);

// The same as "name: value" lines.
QStringList lines(const QByteArray& block);

struct FcdRead {
    QByteArray block;  // the 60 bytes; empty on error
    QString error;     // one line naming the file and the problem
    bool ok() const { return error.isEmpty(); }
};

// Reads a configuration file, which must hold exactly 60 bytes.
FcdRead readFcd(const QString& path);

}  // namespace conf_text
