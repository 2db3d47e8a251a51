#include "engine/files/numbers_csv.h"

#include "engine/files/csv_sheet.h"
#include "engine/files/file_io.h"
#include "engine/files/one_line.h"
#include "engine/values/plural.h"
#include "engine/values/phone_number.h"
#include "engine/values/texts.h"

#include <QHash>
#include <QMap>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <array>

namespace numbers_csv {
namespace {

using csv_sheet::holdsNumber;
using csv_sheet::isAsciiDigit;
using csv_sheet::kUtf8Bom;
using csv_sheet::Row;
using csv_sheet::withoutZeroFraction;

bool hasDigit(const QString& text)
{
    for (QChar c : text)
        if (c.isDigit())
            return true;
    return false;
}

QString numberProblem(const QString& field, const phone::Normalised& n)
{
    switch (n.problem) {
    case phone::Problem::None:
        return {};
    case phone::Problem::Empty:
        return texts::kNoNumber;
    case phone::Problem::BadCharacter:
        return texts::kCsvNumberBadChars.arg(oneLine(field));
    case phone::Problem::WrongLength:
        return texts::kCsvNumberDigits
            .arg(oneLine(field), ru::count(n.digits.size(), texts::kDigitOne, texts::kDigitFew,
                                  texts::kDigitMany));
    }
    return {};
}

// An apartment is up to five digits after any leading zeros, at most
// kMaxApartment; empty means 0.
bool parseApartment(const QString& cell, int* apartment)
{
    const QString field = withoutZeroFraction(cell);
    if (field.isEmpty()) {
        *apartment = 0;
        return true;
    }
    for (QChar c : field)
        if (!isAsciiDigit(c))
            return false;
    QString significant = field;
    while (significant.size() > 1 && significant.startsWith(u'0'))
        significant.remove(0, 1);
    if (significant.size() > 5)
        return false;
    *apartment = significant.toInt();
    return *apartment <= kMaxApartment;
}

// A cell that is an apartment number (an empty one is not).
bool isApartmentCell(const QString& cell)
{
    int apartment = 0;
    return !cell.isEmpty() && parseApartment(cell, &apartment);
}

// A marked line's short number as the key lists it: "8" and up to nine digits more.
bool isShortKeyNumber(const QString& digits)
{
    return !digits.isEmpty() && digits.size() < phone::kDigits && digits.startsWith(u'8');
}

// The third cell of a written line: why the record is never sent.
QString unsentNote(Unsent why)
{
    switch (why) {
    case Unsent::No:
        return {};
    case Unsent::Short:
        return kUnsentMark + texts::kCsvNumberShort;
    case Unsent::Repeat:
        return kUnsentMark + texts::kCsvNumberRepeated;
    }
    return {};
}

// "номер N указан с другой квартирой в строках 3, 7": the lines of the same
// number with another apartment, the first few of them when there are many.
QString conflictProblem(const KeyNumber& entry, const QMap<int, QList<int>>& apartments)
{
    constexpr int kShown = 5;
    QList<int> others;
    qsizetype total = 0;
    for (auto it = apartments.cbegin(); it != apartments.cend(); ++it) {
        if (it.key() == entry.apartment)
            continue;
        total += it.value().size();
        others << it.value().mid(0, kShown);
    }
    std::sort(others.begin(), others.end());
    others = others.mid(0, kShown);
    QStringList parts;
    for (int l : others)
        parts << QString::number(l);
    QString text = texts::kCsvOtherApartment
                       .arg(entry.number, total == 1 ? texts::kInLineOne : texts::kInLineMany,
                            parts.join(QStringLiteral(", ")));
    if (total > others.size())
        text += texts::kAndAlsoIn
            + ru::count(total - others.size(), texts::kLineLocativeOne, texts::kLineLocativeMany,
                        texts::kLineLocativeMany);
    return text;
}

struct Candidate {
    int line;
    KeyNumber entry;
    bool marked;  // a record of the key that is never sent: kept as it is
};

QString cell(const Row& row, int column)
{
    return column < 0 ? QString() : row.fields.value(column).trimmed();
}

phone::Normalised numberIn(const QString& cell) { return phone::normalise(withoutZeroFraction(cell)); }

// A cell that is a telephone number of its own, as a line of the list has it.
bool isNumberCell(const QString& cell) { return numberIn(cell).ok(); }

// A line that has a number in a cell of its own: a line of the list, below any header.
bool hasNumberCell(const Row& row)
{
    return std::any_of(row.fields.begin(), row.fields.end(), [](const QString& f) { return isNumberCell(f.trimmed()); });
}


// The columns a line of the list is read from.
struct Columns {
    QList<int> numbers;  // every telephone column, left to right
    int apartment = -1;  // -1: none named or found
    int named() const { return int(numbers.size()) + (apartment >= 0 ? 1 : 0); }
};

// The columns a header line names: the first cell with "кв" is the
// apartment; every cell with "тел", "моб" or "номер" and no "кв" a number.
Columns namedColumns(const Row& row)
{
    Columns out;
    for (int c = 0; c < int(row.fields.size()); ++c) {
        const QString name = row.fields.at(c).trimmed();
        const bool apartment = name.contains(QStringLiteral("кв"), Qt::CaseInsensitive);
        if (apartment) {
            if (out.apartment < 0)
                out.apartment = c;
        } else if (name.contains(QStringLiteral("тел"), Qt::CaseInsensitive)
                   || name.contains(QStringLiteral("моб"), Qt::CaseInsensitive)
                   || name.contains(QStringLiteral("номер"), Qt::CaseInsensitive)) {
            out.numbers << c;
        }
    }
    return out;
}

// For each column, how many of the lines have a cell in it that fits.
QList<int> cellsThatFit(const QList<const Row*>& lines, bool (*fits)(const QString&))
{
    QList<int> counts;
    for (const Row* row : lines) {
        if (counts.size() < row->fields.size())
            counts.resize(row->fields.size());
        for (qsizetype c = 0; c < row->fields.size(); ++c)
            counts[c] += fits(row->fields.at(c).trimmed()) ? 1 : 0;
    }
    return counts;
}

// The columns the header does not name, found from the lines of the list:
// the number column has the most numbers (the leftmost of equals, the
// leftmost free column when none has any); the apartment column the most
// apartment numbers among the others, the columns after the first number
// column before those left of it; with none, the first free column after
// the number.
Columns completedColumns(Columns columns, const QList<const Row*>& lines)
{
    if (columns.numbers.isEmpty()) {
        const QList<int> numbers = cellsThatFit(lines, isNumberCell);
        int best = columns.apartment == 0 ? 1 : 0;
        for (int c = 0; c < int(numbers.size()); ++c)
            if (c != columns.apartment && numbers.at(c) > numbers.value(best))
                best = c;
        columns.numbers << best;
    }
    if (columns.apartment < 0) {
        const QList<int> apartments = cellsThatFit(lines, isApartmentCell);
        const int width = int(apartments.size());
        const int first = columns.numbers.constFirst();
        const QSet<int> taken(columns.numbers.begin(), columns.numbers.end());
        int bestCount = 0;
        auto consider = [&](int c) {
            if (apartments.at(c) > bestCount && !taken.contains(c)) {
                columns.apartment = c;
                bestCount = apartments.at(c);
            }
        };
        for (int c = first + 1; c < width; ++c)
            consider(c);
        for (int c = 0; c < first && c < width; ++c)
            consider(c);
        if (columns.apartment < 0) {
            int c = first + 1;
            while (taken.contains(c))
                ++c;
            columns.apartment = c;
        }
    }
    return columns;
}

}  // namespace

QStringList ReadResult::messages() const
{
    QStringList out;
    if (!fileError.isEmpty())
        out << fileError;
    for (const Problem& p : problems)
        out << texts::kFileLine.arg(fileName).arg(p.line).arg(p.text);
    return out;
}

QString ReadResult::summary(ProblemCount problemCount) const
{
    QString text = ru::count(records.size(), texts::kNumberOne, texts::kNumberFew,
                             texts::kNumberMany);
    if (!problems.isEmpty() || problemCount == ProblemCount::Always)
        text += QStringLiteral(", ")
            + ru::count(problems.size(), texts::kBadLineOne, texts::kBadLineFew,
                        texts::kBadLineMany);
    if (skippedAboveHeader > 0)
        text += QStringLiteral(", ")
            + ru::plural(skippedAboveHeader, texts::kSkippedOne, texts::kSkippedFew,
                         texts::kSkippedMany)
            + u' '
            + ru::count(skippedAboveHeader, texts::kLineOne, texts::kLineFew, texts::kLineMany)
            + texts::kAboveHeader;
    return files::message(fileName, text);
}

QByteArray write(const QList<KeyNumber>& numbers)
{
    const QList<Unsent> unsent = unsentRecords(numbers);
    const bool notes = std::any_of(unsent.begin(), unsent.end(), [](Unsent u) { return u != Unsent::No; });
    QString text = kHeader + (notes ? u';' + kNoteHeader : QString()) + QStringLiteral("\r\n");
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const KeyNumber& n = numbers.at(i);
        text += csv_sheet::quotedIfNeeded(n.number) + u';' + QString::number(n.apartment);
        if (unsent.at(i) != Unsent::No)
            text += u';' + unsentNote(unsent.at(i));
        text += QStringLiteral("\r\n");
    }
    return kUtf8Bom + text.toUtf8();
}

ReadResult parse(const QByteArray& bytes, const QString& name)
{
    ReadResult out;
    out.fileName = name;
    auto refuse = [&](const QString& why) {
        out.fileError = files::message(name, why);
        return out;
    };
    if (const QString why = csv_sheet::refusal(bytes); !why.isEmpty())
        return refuse(why);

    const QList<Row> rows = csv_sheet::rows(bytes);

    out.linesRead = true;

    const QList<const Row*> lines = csv_sheet::nonBlank(rows);

    // The header: above the first line with a number of its own, the line
    // without a number that names the most columns (the lowest of equals:
    // a title may name a column too, "Телефоны жильцов дома 5").
    qsizetype header = -1;
    Columns columns;
    for (qsizetype i = 0; i < lines.size() && !hasNumberCell(*lines.at(i)); ++i) {
        if (holdsNumber(*lines.at(i)))
            continue;
        const Columns named = namedColumns(*lines.at(i));
        if (named.named() > 0 && named.named() >= columns.named()) {
            header = i;
            columns = named;
        }
    }
    QList<const Row*> body = lines.mid(header + 1);  // the lines of the list: below the header
    columns = completedColumns(columns, body);
    const csv_sheet::AboveHeader above = csv_sheet::aboveHeader(lines, header);
    out.skippedAboveHeader = above.titles;
    for (const auto& [line, number] : above.numbered)
        out.problems << Problem{line, texts::kCsvNumberAboveHeader.arg(oneLine(number))};
    if (header < 0 && !body.isEmpty()) {
        // No line names a column: a first line without digits in its number cell is the header.
        const Row& first = *body.constFirst();
        if (std::none_of(columns.numbers.begin(), columns.numbers.end(),
                         [&](int c) { return hasDigit(cell(first, c)); }))
            body.removeFirst();
    }

    const QSet<int> numberColumns(columns.numbers.begin(), columns.numbers.end());
    QList<Candidate> good;
    for (const Row* line : body) {
        const Row& row = *line;
        if (row.quoteLeftOpen) {
            out.problems << Problem{row.line, texts::kCsvQuoteNotClosed};
            continue;
        }
        // The mark of a record never sent stands in a cell of its own, as the file was written.
        bool marked = false;
        for (int c = 0; c < int(row.fields.size()) && !marked; ++c)
            marked = c != columns.apartment && !numberColumns.contains(c)
                && cell(row, c).startsWith(kUnsentMark, Qt::CaseInsensitive);
        QStringList why;
        QStringList numbers;
        bool anyNumber = false;
        for (int c : columns.numbers) {
            if (c >= row.fields.size() && columns.numbers.size() > 1)
                break;  // the line ends before its other telephone columns: all empty
            const QString numberField = cell(row, c);
            if (numberField.isEmpty() && columns.numbers.size() > 1)
                continue;  // a resident fewer in this flat
            anyNumber = anyNumber || !numberField.isEmpty();
            const phone::Normalised number = numberIn(numberField);
            const bool keptShort =
                marked && number.problem == phone::Problem::WrongLength && isShortKeyNumber(number.digits);
            if (!number.ok() && !keptShort)
                why << numberProblem(numberField, number);
            else
                numbers << number.digits;
        }
        if (!anyNumber && why.isEmpty())
            why << numberProblem(QString(), phone::normalise(QString()));
        const QString apartmentField = cell(row, columns.apartment);
        int apartment = 0;
        if (!parseApartment(apartmentField, &apartment))
            why << texts::kCsvBadApartment
                       .arg(oneLine(apartmentField))
                       .arg(kMaxApartment);
        if (!why.isEmpty()) {
            out.problems << Problem{row.line, why.join(QStringLiteral("; "))};
            continue;
        }
        for (const QString& number : numbers)
            good << Candidate{row.line, KeyNumber{number, apartment}, marked};
    }

    // The same number with different apartments: the file does not say
    // which one is meant, so every line of that number is refused.
    // A marked line is the key's own record, kept whatever the other lines say.
    QHash<QString, QMap<int, QList<int>>> linesByApartment;  // number -> apartment -> its lines
    for (const Candidate& c : good)
        if (!c.marked)
            linesByApartment[c.entry.number][c.entry.apartment] << c.line;
    QHash<QPair<QString, int>, QString> conflictText;  // one text for all lines of a number and apartment
    QSet<QString> kept;
    QList<Problem> conflicts;
    for (const Candidate& c : good) {
        if (c.marked) {
            out.records << c.entry;
            continue;
        }
        const QMap<int, QList<int>>& apartments = linesByApartment[c.entry.number];
        if (apartments.size() > 1) {
            const QPair<QString, int> key{c.entry.number, c.entry.apartment};
            if (!conflictText.contains(key))
                conflictText.insert(key, conflictProblem(c.entry, apartments));
            conflicts << Problem{c.line, conflictText.value(key)};
        } else if (!kept.contains(c.entry.number)) {
            kept.insert(c.entry.number);
            out.records << c.entry;  // later exact repeats are merged into the first
        }
    }
    if (!conflicts.isEmpty()) {
        out.problems << conflicts;
        std::stable_sort(out.problems.begin(), out.problems.end(),
                         [](const Problem& a, const Problem& b) { return a.line < b.line; });
    }

    if (out.records.isEmpty()) {
        out.fileError = files::message(name, out.problems.isEmpty() ? texts::kCsvNoNumbers
                                                                    : texts::kCsvNoGoodLines);
    }
    return out;
}

ReadResult readFile(const QString& path)
{
    // One byte more than allowed is enough to tell that a file is too big.
    const files::ReadResult file = files::read(path, kMaxBytes + 1);
    if (!file.ok()) {
        ReadResult out;
        out.fileName = path;
        out.fileError = file.error;
        return out;
    }
    return parse(file.bytes, path);
}

}  // namespace numbers_csv
