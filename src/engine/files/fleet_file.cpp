#include "engine/files/fleet_file.h"
#include "engine/values/texts.h"

#include "engine/files/conf_text.h"
#include "engine/files/csv_sheet.h"
#include "engine/files/file_io.h"
#include "engine/files/numbers_csv.h"
#include "engine/files/one_line.h"
#include "engine/values/phone_number.h"
#include "engine/values/plural.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>

namespace fleet {

QString folderName(const QString& site)
{
    QString name = site;
    for (QChar& c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = u'_';
    for (qsizetype i = 0; i < name.size() && name.at(i) == u'.'; ++i)
        name[i] = u'_';
    // Windows opens a device for these names, whatever follows a dot.
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9]) *(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (reserved.match(name).hasMatch())
        name.prepend(u'_');
    return name;
}

QString folderKey(const QString& folderName)
{
    QString key = folderName;
    while (key.endsWith(u'.') || key.endsWith(u' '))
        key.chop(1);
    return key.toCaseFolded();
}

bool folderNameFits(const QString& folderName)
{
    return folderName.size() <= kMaxFolderName && folderName.toUtf8().size() <= kMaxFolderName;
}

namespace {

using csv_sheet::Row;

// The password a line must give: four digits, as the key's call-in SMS
// carries it.
constexpr int kPasswordDigits = 4;

enum Column { Site, Number, Password, List, Config, DeviceNumber, kColumnCount };

using Columns = std::array<int, kColumnCount>;  // the cell of each column; -1: none

// The column a header's cell names, or -1.
int namedColumn(const QString& cell)
{
    const QString name = cell.trimmed();
    auto has = [&](const char* word) { return name.contains(QString::fromUtf8(word), Qt::CaseInsensitive); };
    // "Номер устройства" holds "номер" too: it is told apart first.
    if (has("номер") && has("устройств"))
        return DeviceNumber;
    if (has("объект"))
        return Site;
    if (has("пароль"))
        return Password;
    if (has("список"))
        return List;
    if (has("конфиг"))
        return Config;
    if (has("номер"))
        return Number;
    return -1;
}

// The columns a line names as a header, the first cell of each name.
Columns namedColumns(const Row& row)
{
    Columns out;
    out.fill(-1);
    for (int c = 0; c < int(row.fields.size()); ++c) {
        const int column = namedColumn(row.fields.at(c));
        if (column >= 0 && out[std::size_t(column)] < 0)
            out[std::size_t(column)] = c;
    }
    return out;
}

int namedCount(const Columns& columns)
{
    return int(std::count_if(columns.begin(), columns.end(), [](int c) { return c >= 0; }));
}

QString cell(const Row& row, int column)
{
    return column < 0 ? QString() : row.fields.value(column).trimmed();
}

phone::Normalised numberIn(const QString& cell) { return phone::normalise(csv_sheet::withoutZeroFraction(cell)); }

// A line with a SIM number in a cell of its own: a key's line, below any header.
bool hasNumberCell(const Row& row)
{
    return std::any_of(row.fields.begin(), row.fields.end(),
                       [](const QString& f) { return numberIn(f.trimmed()).ok(); });
}

QString digitCount(qsizetype n)
{
    return ru::count(n, texts::kDigitOne, texts::kDigitFew, texts::kDigitMany);
}

QString numberProblem(const QString& field, const phone::Normalised& n)
{
    switch (n.problem) {
    case phone::Problem::None:
        return {};
    case phone::Problem::Empty:
        return texts::kFleetNoKeyNumber;
    case phone::Problem::BadCharacter:
        return texts::kFleetKeyNumberBadChars.arg(oneLine(field));
    case phone::Problem::WrongLength:
        return texts::kFleetKeyNumberLength.arg(oneLine(field), digitCount(n.digits.size()));
    }
    return {};
}

// Four digits, or why not. Spreadsheets keep "0123" as the number 123: a
// password of fewer digits has most likely lost its leading zeros.
QString passwordProblem(const QString& field)
{
    const bool digits = std::all_of(field.begin(), field.end(), csv_sheet::isAsciiDigit);
    if (!digits)
        return texts::kFleetPasswordNotDigits.arg(oneLine(field), digitCount(kPasswordDigits));
    if (field.size() < kPasswordDigits)
        return texts::kFleetPasswordLeadingZero
            .arg(field, digitCount(field.size()))
            .arg(kPasswordDigits);
    if (field.size() > kPasswordDigits)
        return texts::kFleetPasswordLength.arg(field, digitCount(field.size())).arg(kPasswordDigits);
    return {};
}

// A file's refusal without the "Файл PATH: " every such message begins with.
QString reasonOnly(const QString& error, const QString& path)
{
    const QString prefix = files::message(path, QString());
    return error.startsWith(prefix) ? error.mid(prefix.size()) : error;
}

// A path from a cell: as it is when absolute, else from the fleet file's folder.
QString resolved(const QString& folder, const QString& name)
{
    return QDir::cleanPath(QFileInfo(name).isAbsolute() ? name : QDir(folder).absoluteFilePath(name));
}

}  // namespace

QString Problem::message() const
{
    if (!file.isEmpty())
        return texts::kFileLine.arg(file).arg(fileLine).arg(text);
    return texts::kLineProblem.arg(line).arg(text);
}

int ReadResult::goodKeys() const
{
    return int(std::count_if(keys.begin(), keys.end(), [](const Key& k) { return !k.bad; }));
}

int ReadResult::badLines() const
{
    QSet<int> lines;
    for (const Problem& p : problems)
        lines.insert(p.line);
    return int(lines.size());
}

QStringList ReadResult::messages() const
{
    QStringList out;
    if (!fileError.isEmpty())
        out << fileError;
    for (const Problem& p : problems)
        out << p.message();
    return out;
}

QStringList ReadResult::warningMessages() const
{
    QStringList out;
    for (const Problem& p : warnings)
        out << p.message();
    return out;
}

QString ReadResult::summary() const
{
    QString text = texts::kFleetSummary
                       .arg(fileName,
                            ru::count(goodKeys(), texts::kSiteOne, texts::kSiteFew,
                                      texts::kSiteMany),
                            ru::count(badLines(), texts::kBadLineOne, texts::kBadLineFew,
                                      texts::kBadLineMany));
    if (skippedAboveHeader > 0)
        text += QStringLiteral(", ")
            + ru::plural(skippedAboveHeader, texts::kSkippedOne, texts::kSkippedFew,
                         texts::kSkippedMany)
            + u' '
            + ru::count(skippedAboveHeader, texts::kLineOne, texts::kLineFew, texts::kLineMany)
            + texts::kAboveHeader;
    return text;
}

ReadResult parse(const QByteArray& bytes, const QString& name, const QString& folder, quint16 defaultPassword)
{
    ReadResult out;
    out.fileName = name;
    if (const QString why = csv_sheet::refusal(bytes); !why.isEmpty()) {
        out.fileError = files::message(name, why);
        return out;
    }
    const QList<Row> rows = csv_sheet::rows(bytes);
    out.linesRead = true;

    const QList<const Row*> lines = csv_sheet::nonBlank(rows);

    // The header: above the first key's line, the line without a number
    // that names the most columns (the lowest of equals: a title may name a
    // column too, "Объекты компании").
    qsizetype header = -1;
    Columns columns;
    columns.fill(-1);
    for (qsizetype i = 0; i < lines.size() && !hasNumberCell(*lines.at(i)); ++i) {
        if (csv_sheet::holdsNumber(*lines.at(i)))
            continue;
        const Columns named = namedColumns(*lines.at(i));
        if (namedCount(named) > 0 && namedCount(named) >= namedCount(columns)) {
            header = i;
            columns = named;
        }
    }
    if (header < 0) {
        // The columns kColumns names, in its order; a device number only under its header.
        for (int c = 0; c < int(kColumns.size()); ++c)
            columns[std::size_t(c)] = c;
    } else {
        // Without its site or its number no line is a key: the file is refused whole.
        for (int c : {Site, Number}) {
            if (columns[std::size_t(c)] < 0) {
                out.fileError = files::message(name, texts::kFleetHeaderLacksColumn
                                                         .arg(lines.at(header)->line)
                                                         .arg(kColumns.at(c)));
                return out;
            }
        }
    }
    const csv_sheet::AboveHeader above = csv_sheet::aboveHeader(lines, header);
    out.skippedAboveHeader = above.titles;
    for (const auto& [line, number] : above.numbered)
        out.problems << Problem{line, texts::kCsvNumberAboveHeader.arg(oneLine(number)), {}, 0};

    QHash<QString, int> siteLines;    // site -> the first line that names it
    QHash<QString, std::pair<int, QString>> folderLines;  // folderKey -> the line and site that use it
    QHash<QString, int> numberLines;  // SIM number -> the first line that gives it
    QHash<int, int> deviceLines;      // device number -> the first line that gives it
    auto column = [&](Column c) { return columns[std::size_t(c)]; };
    for (const Row* line : lines.mid(header + 1)) {
        const Row& row = *line;
        if (row.quoteLeftOpen) {
            out.problems << Problem{row.line, texts::kCsvQuoteNotClosed, {}, 0};
            continue;
        }
        Key key;
        key.line = row.line;
        QStringList why;

        key.site = cell(row, column(Site));
        if (key.site.isEmpty()) {
            why << texts::kFleetNoSite;
        } else if (const auto first = siteLines.constFind(key.site); first != siteLines.cend()) {
            why << texts::kFleetSiteRepeated.arg(oneLine(key.site), QString::number(*first));
        } else {
            siteLines.insert(key.site, row.line);
            // Each site's backups go to a folder of its own, on Windows too.
            const QString folder = folderName(key.site);
            if (!folderNameFits(folder))
                why << texts::kFleetSiteTooLong.arg(
                    oneLine(key.site.size() > 40 ? key.site.left(40) + u'…' : key.site),
                    ru::count(folder.toUtf8().size(), texts::kByteOneOrMany, texts::kByteFew, texts::kByteOneOrMany));
            else if (const auto same = folderLines.constFind(folderKey(folder)); same != folderLines.cend())
                why << texts::kFleetSiteSameFolder.arg(oneLine(key.site), QString::number(same->first),
                                                      oneLine(same->second));
            else
                folderLines.insert(folderKey(folder), {row.line, key.site});
        }

        const QString numberField = cell(row, column(Number));
        const phone::Normalised number = numberIn(numberField);
        if (!number.ok())
            why << numberProblem(numberField, number);
        else if (const auto first = numberLines.constFind(number.digits); first != numberLines.cend())
            why << texts::kFleetKeyNumberRepeated.arg(number.digits).arg(*first);
        else
            numberLines.insert(number.digits, row.line);
        key.number = number.ok() ? number.digits : QString();

        // A bad password leaves the key without one: no default stands in for it.
        const QString passwordField = csv_sheet::withoutZeroFraction(cell(row, column(Password)));
        if (passwordField.isEmpty()) {
            key.passwordValue = defaultPassword;
            key.password = QString::number(key.passwordValue);
        } else if (const QString problem = passwordProblem(passwordField); !problem.isEmpty()) {
            why << problem;
        } else {
            key.passwordValue = quint16(passwordField.toInt());
            key.password = QString::number(key.passwordValue);
            key.passwordGiven = true;
        }

        // The device number the key must answer with: empty for none.
        if (const QString device = csv_sheet::withoutZeroFraction(cell(row, column(DeviceNumber))); !device.isEmpty()) {
            const bool digits = std::all_of(device.begin(), device.end(), csv_sheet::isAsciiDigit);
            if (!digits || device.size() > 5 || device.toInt() > 0xFFFF) {
                why << texts::kFleetDeviceNumberBad.arg(oneLine(device));
            } else {
                key.deviceNumber = device.toInt();
                if (const auto first = deviceLines.constFind(key.deviceNumber); first != deviceLines.cend())
                    out.warnings << Problem{row.line, texts::kFleetDeviceNumberRepeated.arg(key.deviceNumber).arg(*first), {}, 0};
                else
                    deviceLines.insert(key.deviceNumber, row.line);
            }
        }

        // The list: a file that cannot be read is the line's problem; its
        // own bad lines are named with its name and lines.
        QList<Problem> listProblems;
        key.listName = cell(row, column(List));
        if (!key.listName.isEmpty()) {
            key.listPath = resolved(folder, key.listName);
            numbers_csv::ReadResult list = numbers_csv::readFile(key.listPath);
            if (!list.fileError.isEmpty())
                why << texts::kFleetListFileProblem
                           .arg(key.listName, reasonOnly(list.fileError, key.listPath));
            else
                key.numbers = list.records;
            for (const numbers_csv::Problem& p : list.problems)
                listProblems << Problem{row.line, p.text, key.listName, p.line};
        }

        key.configName = cell(row, column(Config));
        if (!key.configName.isEmpty()) {
            key.configPath = resolved(folder, key.configName);
            const conf_text::FcdRead fcd = conf_text::readFcd(key.configPath);
            if (!fcd.ok())
                why << texts::kFleetConfigFileProblem.arg(key.configName, reasonOnly(fcd.error, key.configPath));
            else
                key.block = fcd.block;
        }

        if (!why.isEmpty())
            out.problems << Problem{row.line, why.join(QStringLiteral("; ")), {}, 0};
        out.problems << listProblems;
        key.bad = !why.isEmpty() || !listProblems.isEmpty();
        out.keys << key;
    }

    if (out.keys.isEmpty() && out.problems.isEmpty())
        out.fileError = files::message(name, texts::kFleetNoSites);
    return out;
}

ReadResult readFile(const QString& path, quint16 defaultPassword)
{
    // One byte more than allowed is enough to tell that a file is too big.
    const files::ReadResult file = files::read(path, csv_sheet::kMaxBytes + 1);
    if (!file.ok()) {
        ReadResult out;
        out.fileName = path;
        out.fileError = file.error;
        return out;
    }
    return parse(file.bytes, path, QFileInfo(path).absolutePath(), defaultPassword);
}

}  // namespace fleet
