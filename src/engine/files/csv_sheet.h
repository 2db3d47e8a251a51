#pragma once
// Text files as spreadsheets and editors save them ("CSV"): cells separated
// by ";", "," or tab, in UTF-8 with or without a byte-order mark or in
// Windows-1251, quoted cells running over separators and line ends. The
// number lists and the fleet files are read through it.

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace csv_sheet {

// Files above this size are refused without being parsed.
constexpr qint64 kMaxBytes = 1024 * 1024;

// The byte-order mark of UTF-8, which Russian spreadsheets need to open a
// UTF-8 file as it is.
inline const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// A row of the file as the spreadsheet shows it: its number and its cells.
struct Row {
    int line = 0;
    QStringList fields;
    bool quoteLeftOpen = false;
};

bool isAsciiDigit(QChar c);

// A cell as a sheet writes it: in quotes, its quotes doubled, when it holds
// ";", a quote or a line end; else as it is.
QString quotedIfNeeded(const QString& cell);

// Why a file's bytes are no sheet to read (empty, above kMaxBytes, UTF-16,
// binary), or "" when they may be read.
QString refusal(const QByteArray& bytes);

// The rows of a file's bytes. Valid UTF-8 (its byte-order mark dropped) is
// read as UTF-8, anything else as an older Windows file in Windows-1251; the
// separator is the one of ";", tab and "," that stands outside quotes on the
// most lines (";" when none does). A cell that begins with a quote runs to
// the matching quote, "" inside it stands for one quote, and separators and
// line ends inside it belong to the cell. CRLF, LF and CR all end a row.
QList<Row> rows(const QByteArray& bytes);

// A row with nothing but blanks in its cells.
bool isBlank(const Row& row);
// The rows that are not blank, in order (pointing into rows).
QList<const Row*> nonBlank(const QList<Row>& rows);

// A spreadsheet's raw value of a whole number ("89161234567.0", "12,00")
// without its fraction; any other cell as it is.
QString withoutZeroFraction(const QString& cell);

// Whether a cell holds an 11-digit number among other text ("старший по
// дому: 8 916 123-45-67"): eleven digits or more with only the signs of a
// written number between them. Dots end a run, so that dates ("01.02.2024")
// do not join into one.
bool holdsNumber(const QString& cell);
bool holdsNumber(const Row& row);

// The rows above a sheet's header: a row without a number is a title, left
// out and counted; a row holding one is no title, and its problem (the
// number as written) is given, so that nothing is lost unseen.
struct AboveHeader {
    int titles = 0;
    QList<std::pair<int, QString>> numbered;  // line, the first number it holds
};
AboveHeader aboveHeader(const QList<const Row*>& lines, qsizetype header);

}  // namespace csv_sheet
