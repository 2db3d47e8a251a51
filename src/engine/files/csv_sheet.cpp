#include "engine/files/csv_sheet.h"
#include "engine/values/texts.h"

#include "engine/serial/text_codec.h"
#include "engine/values/phone_number.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace csv_sheet {
namespace {

// No text file holds NUL bytes; a file made mostly of other control bytes
// is no text either. Tabs and line ends are text.
bool looksBinary(const QByteArray& bytes)
{
    qsizetype control = 0;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0)
            return true;
        if ((b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F)
            ++control;
    }
    return control * 2 > bytes.size();
}

bool startsAsUtf16(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

bool isLineEnd(QChar c) { return c == u'\n' || c == u'\r'; }

// The separator of the file: the one of ";", tab and "," that stands outside
// quotes on the most lines; ";" when none does (a file of one column).
QChar detectSeparator(const QString& text)
{
    const std::array<QChar, 3> candidates{u';', u'\t', u','};
    std::array<int, 3> lines{};
    std::array<bool, 3> onLine{};
    bool inQuotes = false;
    auto endLine = [&] {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            lines[i] += onLine[i] ? 1 : 0;
            onLine[i] = false;
        }
    };
    for (QChar c : text) {
        if (c == u'"') {
            inQuotes = !inQuotes;  // a doubled quote inside quotes toggles twice
        } else if (!inQuotes && isLineEnd(c)) {
            endLine();
        } else if (!inQuotes) {
            for (std::size_t i = 0; i < candidates.size(); ++i)
                onLine[i] = onLine[i] || c == candidates[i];
        }
    }
    endLine();
    std::size_t best = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i)
        if (lines[i] > lines[best])
            best = i;
    return candidates[best];
}

// Valid UTF-8 (its byte-order mark dropped) is read as UTF-8; anything else
// is an older Windows file in Windows-1251.
QString decode(QByteArray bytes)
{
    if (bytes.startsWith(kUtf8Bom))
        bytes.remove(0, kUtf8Bom.size());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromWire(bytes);
}

// Splits the text into rows and cells as spreadsheets write them: a cell
// that begins with a quote runs to the matching quote, "" inside it stands
// for one quote, and separators and line ends inside it belong to the cell.
// CRLF, LF and CR all end a row.
QList<Row> splitRows(const QString& text, QChar separator)
{
    QList<Row> rows;
    Row row;
    row.line = 1;
    QString field;
    bool atFieldStart = true;
    bool inQuotes = false;
    auto endField = [&] {
        row.fields << field;
        field.clear();
        atFieldStart = true;
    };
    auto endRow = [&] {
        endField();
        rows << row;
        row = Row{};
        row.line = int(rows.size()) + 1;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c != u'"') {
                field += c;
            } else if (i + 1 < n && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else {
                inQuotes = false;
            }
            continue;
        }
        if (c == separator) {
            endField();
        } else if (isLineEnd(c)) {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRow();
        } else if (c == u'"' && atFieldStart) {
            inQuotes = true;
            atFieldStart = false;
            field.clear();  // blanks before the opening quote are not part of the cell
        } else {
            field += c;
            if (c != u' ')
                atFieldStart = false;
        }
    }
    row.quoteLeftOpen = inQuotes;
    if (!field.isEmpty() || !row.fields.isEmpty() || inQuotes)
        endRow();
    return rows;
}

}  // namespace

QString refusal(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return texts::kFileEmpty;
    if (bytes.size() > kMaxBytes)
        return texts::kCsvTooBig;
    if (startsAsUtf16(bytes))
        return texts::kCsvUtf16;
    if (looksBinary(bytes))
        return texts::kCsvBinary;
    return {};
}

QList<const Row*> nonBlank(const QList<Row>& rows)
{
    QList<const Row*> lines;
    for (const Row& row : rows)
        if (!isBlank(row))
            lines << &row;
    return lines;
}

QString quotedIfNeeded(const QString& cell)
{
    if (!cell.contains(u';') && !cell.contains(u'"') && !cell.contains(u'\r') && !cell.contains(u'\n'))
        return cell;
    QString out = cell;
    out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

QString withoutZeroFraction(const QString& cell)
{
    const qsizetype mark = std::max(cell.lastIndexOf(u'.'), cell.lastIndexOf(u','));
    if (mark <= 0 || mark == cell.size() - 1)
        return cell;
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const bool wanted = i < mark ? isAsciiDigit(cell[i]) : (i == mark || cell[i] == u'0');
        if (!wanted)
            return cell;
    }
    return cell.left(mark);
}

bool isBlank(const Row& row)
{
    for (const QString& f : row.fields)
        if (!f.trimmed().isEmpty())
            return false;
    return true;
}

bool holdsNumber(const QString& cell)
{
    int digits = 0;
    for (QChar c : cell) {
        if (isAsciiDigit(c)) {
            if (++digits >= phone::kDigits)
                return true;
        } else if (c != u' ' && c != QChar(0x00A0) && c != u'(' && c != u')' && c != u'-' && c != u'+'
                   && c != QChar(0x2013)) {
            digits = 0;
        }
    }
    return false;
}

AboveHeader aboveHeader(const QList<const Row*>& lines, qsizetype header)
{
    AboveHeader out;
    for (qsizetype i = 0; i < header; ++i) {
        const Row& row = *lines.at(i);
        const auto number = std::find_if(row.fields.begin(), row.fields.end(),
                                         [](const QString& f) { return holdsNumber(f); });
        if (number == row.fields.end())
            ++out.titles;
        else
            out.numbered << std::pair{row.line, number->trimmed()};
    }
    return out;
}

bool holdsNumber(const Row& row)
{
    return std::any_of(row.fields.begin(), row.fields.end(), [](const QString& f) { return holdsNumber(f); });
}

QList<Row> rows(const QByteArray& bytes)
{
    const QString text = decode(bytes);
    return splitRows(text, detectSeparator(text));
}

}  // namespace csv_sheet
