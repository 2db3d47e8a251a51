#pragma once
// A service company's keys as a spreadsheet file: one key a line, with the
// site it serves, its SIM number, its password, and the number list and
// configuration file meant for it:
//
//     Объект;Номер ключа;Пароль;Список номеров;Конфигурация
//     ул. Ленина 5/2, под. 1;89031234567;9973;lenina5-1.csv;
//
// Read as leniently as the number lists (";", "," or tab; UTF-8 with or
// without a byte-order mark, or Windows-1251), and as strictly as a run over
// many keys needs: a line that could send one building's list to another
// building's key, or lock its residents out, is a problem named with its
// line, and so is every bad line of the files it names.

#include "engine/values/key_number.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace fleet {

// The columns in the order a file without a header has them, named as a
// header names them.
inline const QStringList kColumns{QStringLiteral("Объект"), QStringLiteral("Номер ключа"), QStringLiteral("Пароль"),
                                  QStringLiteral("Список номеров"), QStringLiteral("Конфигурация")};

// The optional column with the key's device number (the block's): named
// only by a header, never taken from a file's position.
inline const QString kDeviceNumberColumn = QStringLiteral("Номер устройства");

// One key of the fleet.
struct Key {
    int line = 0;              // its line in the fleet file, 1-based as a spreadsheet numbers its rows
    QString site;              // "ул. Ленина 5/2, под. 1", without blanks around it
    QString number;            // the key's SIM number: 11 digits, "8" first
    QString password;          // decimal without leading zeros: the text the key's commands carry;
                               // "" when the line's password is bad
    quint16 passwordValue = 0; // the same as the key keeps it
    bool passwordGiven = false;  // false: the line left it empty and the caller's default stands
    QString listName;          // the number list as the fleet file names it; "" for none
    QString listPath;          // the same, absolute
    QString configName;        // the configuration file as the fleet file names it; "" for none
    QString configPath;        // the same, absolute
    QList<KeyNumber> numbers;  // the list's good lines, when the list file could be read
    QByteArray block;          // the configuration's 60 bytes, when the file could be read
    int deviceNumber = -1;     // the key's device number (0 to 65535) as the file gives it; -1: not given
    bool bad = false;          // the line, or a file it names, has a problem
};

struct Problem {
    int line = 0;      // the fleet file's line it belongs to
    QString text;      // why
    QString file;      // a bad line of a list file: that file as the fleet file names it; "" otherwise
    int fileLine = 0;  // and that line of it

    // "Строка 3: why", or "Файл lenina5-1.csv, строка 7: why" for a list file's line.
    QString message() const;
};

struct ReadResult {
    QString fileName;
    QList<Key> keys;          // every key line, in file order; those with problems marked bad
    QList<Problem> problems;  // in the order of the fleet file's lines
    // What may be meant but is worth a look (a device number given twice:
    // keys keep the factory's 1 unless someone set them apart); no problem.
    QList<Problem> warnings;
    QString fileError;        // one line naming the file when the file as a whole is refused; no keys then
    int skippedAboveHeader = 0;  // title rows above the header, left out
    bool linesRead = false;   // the file was text and its lines were looked at

    bool ok() const { return fileError.isEmpty() && problems.isEmpty(); }
    // The keys without a problem.
    int goodKeys() const;
    // The lines of the fleet file with a problem of their own or in a file they name.
    int badLines() const;
    // The file error, then each problem's message.
    QStringList messages() const;
    // Each warning's message.
    QStringList warningMessages() const;
    // "Файл объектов NAME: 57 объектов, 2 строки с ошибками, пропущена 1
    // строка над заголовком": the good keys, the bad lines, and the title
    // rows when there are any.
    QString summary() const;
};

// The name of the folder a site's backups go to: the characters a file name
// cannot hold and leading dots turned into "_", and a name Windows keeps for
// a device (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, also with an
// extension) led by "_".
QString folderName(const QString& site);
// The same folder name as Windows compares names: without case, and
// without trailing dots and spaces (which Windows drops).
QString folderKey(const QString& folderName);
// Whether a folder name fits a file system: 255 bytes of UTF-8 (Linux) and
// 255 UTF-16 units (Windows).
bool folderNameFits(const QString& folderName);
inline constexpr int kMaxFolderName = 255;

// Reads a fleet from a file's bytes. name is used in the messages only;
// the files the lines name are found from folder when their paths are
// relative, and read. A line that leaves the password empty gets
// defaultPassword.
//
// The header is a line without a SIM number above the first line that has
// one, one of whose cells names a column: "номер" with "устройств" (the
// key's device number, told apart before any other "номер"), "объект",
// "номер" (the key's number), "пароль", "список" (the number list),
// "конфиг" (any case); of several, the one that names the most columns, the
// lowest of equals. Title rows above it are left out and counted; one
// holding a number is refused. Without a header the columns go in the order
// of kColumns, and no device numbers are given. Two sites whose backup
// folders are one folder on Windows, or a site whose folder name would not
// fit, are problems of their lines.
ReadResult parse(const QByteArray& bytes, const QString& name, const QString& folder, quint16 defaultPassword);

// Reads the fleet file at path; the files it names are found beside it.
// A missing or unreadable file gives a file error. The path is the name in
// the messages.
ReadResult readFile(const QString& path, quint16 defaultPassword);

}  // namespace fleet
