/*
 * Writes and reads a run's report as a spreadsheet file. write puts kColumns as the header, then
 * each Row's cells quoted where needed, with ";" between cells, CRLF line ends and the UTF-8
 * byte-order mark in front. parse finds the header by its column names and maps each name to its
 * cell, so reordered or extra columns still read. It then turns each later non-blank line that has
 * a site into a Row. readFile reads at most one byte over csv_sheet::kMaxBytes and passes the
 * bytes to parse.
 */
#include "engine/files/fleet_report.h"

#include "engine/files/csv_sheet.h"
#include "engine/files/file_io.h"
#include "engine/values/texts.h"

#include <array>

namespace fleet_report {

namespace {
// The order must be kColumns' order: write relies on it, and parse fills a Row by indexes 0 to 10
// in that same order.
QStringList cells(const Row& r)
{
    return {r.site, r.number, r.result, r.when, r.inKey, r.removed, r.added, r.config, r.backup, r.seconds, r.message};
}

QString nameWith(const QString& stamp) { return QStringLiteral("отчет-") + stamp + QStringLiteral(".csv"); }
}  // namespace

QString fileName(const QDateTime& at) { return nameWith(at.toString(QStringLiteral("yyyy-MM-dd-HHmmss"))); }
QString fileNamePattern() { return nameWith(QStringLiteral("*")); }
QString fileNameForm() { return nameWith(QStringLiteral("YYYY-MM-DD-HHMMSS")); }

QByteArray write(const QList<Row>& rows)
{
    QString text = kColumns.join(u';') + QStringLiteral("\r\n");
    for (const Row& r : rows) {
        QStringList out;
        for (const QString& c : cells(r))
            out << csv_sheet::quotedIfNeeded(c);
        text += out.join(u';') + QStringLiteral("\r\n");
    }
    return csv_sheet::kUtf8Bom + text.toUtf8();
}

ReadResult parse(const QByteArray& bytes, const QString& name)
{
    ReadResult out;
    if (const QString why = csv_sheet::refusal(bytes); !why.isEmpty()) {
        out.error = files::message(name, why);
        return out;
    }
    const QList<csv_sheet::Row> rows = csv_sheet::rows(bytes);
    // The header is the first line that names the site and the result; a
    // spreadsheet may have put a title above it.
    qsizetype header = -1;
    // Index k is kColumns' k-th name; the value is its cell in the header, or -1 when the header
    // lacks that name.
    std::array<int, 11> column{};
    column.fill(-1);
    for (qsizetype i = 0; i < rows.size() && header < 0; ++i) {
        const QStringList& f = rows.at(i).fields;
        std::array<int, 11> found{};
        found.fill(-1);
        for (qsizetype c = 0; c < f.size(); ++c) {
            // An exact, case-sensitive match after trimming. When a name appears twice, its first
            // cell is kept.
            const qsizetype k = kColumns.indexOf(f.at(c).trimmed());
            if (k >= 0 && found[std::size_t(k)] < 0)
                found[std::size_t(k)] = int(c);
        }
        // Index 0 is "Объект" and 2 is "Результат". The loop stops at the first line with both, so
        // a title above the header is passed over.
        if (found[0] >= 0 && found[2] >= 0) {
            header = i;
            column = found;
        }
    }
    if (header < 0) {
        out.error = files::message(name, texts::kReportNoHeader);
        return out;
    }
    auto cell = [&](const csv_sheet::Row& row, int k) {
        const int c = column[std::size_t(k)];
        // A column the header lacks, or a row shorter than the header, gives an empty cell rather
        // than an error.
        return c >= 0 && c < row.fields.size() ? row.fields.at(c).trimmed() : QString();
    };
    for (qsizetype i = header + 1; i < rows.size(); ++i) {
        const csv_sheet::Row& row = rows.at(i);
        if (csv_sheet::isBlank(row))
            continue;
        Row r{cell(row, 0), cell(row, 1), cell(row, 2), cell(row, 3), cell(row, 4), cell(row, 5),
              cell(row, 6), cell(row, 7), cell(row, 8), cell(row, 9), cell(row, 10)};
        // A line without a site is dropped without a message.
        if (!r.site.isEmpty())
            out.rows << r;
    }
    return out;
}

ReadResult readFile(const QString& path)
{
    const files::ReadResult file = files::read(path, csv_sheet::kMaxBytes + 1);
    if (!file.ok()) {
        ReadResult out;
        out.error = file.error;
        return out;
    }
    return parse(file.bytes, path);
}

}  // namespace fleet_report
