#pragma once
// The key's list as a spreadsheet file: one "number;apartment" line per
// number. Written in UTF-8 with a byte-order mark and CRLF line ends, so that
// Russian spreadsheets open it as it is; read leniently from what people make
// of it in a spreadsheet or an editor.
//
// A record of the key that no command can carry (a number shorter than 11
// digits, a second record of a number) is written with a third cell,
// "не передается: ...", and read back as it is: such a marked line may hold
// a short number, and a number held twice, which an unmarked line may not.
//
// A sheet as people keep it is read by its header's names: title rows above
// the header are skipped, the apartment may come first, and every column
// named as a telephone gives a number with the row's apartment.

#include "engine/files/csv_sheet.h"
#include "engine/values/key_number.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace numbers_csv {

// Files above this size are refused without being parsed.
constexpr qint64 kMaxBytes = csv_sheet::kMaxBytes;

// The header line of a written file.
inline const QString kHeader = QStringLiteral("Номер телефона;Номер кв.");
// Its third column, written when some record is marked.
inline const QString kNoteHeader = QStringLiteral("Примечание");
// The third cell of a marked line begins with this.
inline const QString kUnsentMark = QStringLiteral("не передается");

struct Problem {
    int line = 0;  // 1-based, as a spreadsheet numbers its rows
    QString text;  // why the line is refused
};

struct ReadResult {
    QString fileName;
    QList<KeyNumber> records;  // the good lines in file order, exact repeats kept once
                               // unless marked
    QList<Problem> problems;   // the refused lines, in line order
    QString fileError;         // one line naming the file when the file as a whole is refused; records are empty then
    int skippedAboveHeader = 0;  // title rows above the header, without a number, left out
    bool linesRead = false;    // the file was text and its lines were looked at (whatever they gave)

    // Whether the summary names the count of refused lines when it is 0.
    enum class ProblemCount { WhenAny, Always };

    bool ok() const { return fileError.isEmpty() && problems.isEmpty(); }
    // The file error, then "Файл NAME, строка N: why" for each refused line.
    QStringList messages() const;
    // "Файл NAME: 12 номеров, 2 строки с ошибками, пропущены 2 строки над
    // заголовком": the refused lines when there are any (or always), the
    // skipped title rows when there are any.
    QString summary(ProblemCount problemCount = ProblemCount::WhenAny) const;
};

// The file's bytes for a list of numbers.
QByteArray write(const QList<KeyNumber>& numbers);

// Reads a list from a file's bytes; name is used in the messages only.
// Separators ";", "," or tab and the encodings UTF-8 and Windows-1251 are
// recognised per file; blank lines are skipped.
//
// The header is a line without a number one of whose cells names a column:
// the apartment's name holds "кв" (any case), a telephone's "тел", "моб" or
// "номер" (and no "кв"). It is looked for above the first line that has a
// number in a cell of its own; of several such lines, the one that names the
// most columns, the lowest of equals. Lines above it without an 11-digit
// number are skipped and counted; one that holds a number is refused, since
// that number may be meant for the list. Every column named as a telephone
// is read, a number from each non-empty cell. A column the header does not
// name (or every column, without a header) is found from the lines: the
// number the one with the most numbers, the apartment the other one with the
// most apartment numbers, the one right after the number column when none
// has any. Without a header, a first line without digits in its number cell
// is skipped as one. A cell holding a spreadsheet's raw whole value
// ("89161234567.0", "12,0") is read without its fraction of zeros.
ReadResult parse(const QByteArray& bytes, const QString& name);

// Reads the file at path and parses it; a missing or unreadable file gives
// a file error. The path is the name in the messages.
ReadResult readFile(const QString& path);

}  // namespace numbers_csv
