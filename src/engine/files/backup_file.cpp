#include "engine/files/backup_file.h"

#include "engine/values/conf_block.h"
#include "engine/files/conf_text.h"
#include "engine/files/file_io.h"
#include "engine/files/one_line.h"
#include "engine/values/plural.h"
#include "engine/values/phone_number.h"
#include "engine/values/texts.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace backup {
namespace {

const QString kKeyFormat = QStringLiteral("format");
const QString kKeyVersion = QStringLiteral("version");
const QString kKeyTaken = QStringLiteral("taken");
const QString kKeyPort = QStringLiteral("port");
const QString kKeyConfig = QStringLiteral("config");
const QString kKeySettings = QStringLiteral("settings");
const QString kKeyNumbers = QStringLiteral("numbers");
const QString kKeyNumber = QStringLiteral("number");
const QString kKeyApartment = QStringLiteral("apartment");
const QString kKeyUnsent = QStringLiteral("unsent");
const QString kUnsentShort = QStringLiteral("short");
const QString kUnsentRepeat = QStringLiteral("repeat");
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// A JSON value as it stands in the file, for messages.
QString shown(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return u'"' + oneLine(v.toString()) + u'"';
    case QJsonValue::Double:
        return QString::number(v.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QStringLiteral("[...]");
    case QJsonValue::Object:
        return QStringLiteral("{...}");
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// A whole number held in a JSON value, if it is one.
std::optional<qint64> wholeNumber(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e15)
        return std::nullopt;
    return qint64(d);
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The text of a JSON string token (quotes included) as its value.
QString stringValue(const QByteArray& token)
{
    if (!token.contains('\\'))
        return QString::fromUtf8(token.mid(1, token.size() - 2));
    return QJsonDocument::fromJson('[' + token + ']').array().at(0).toString();
}

// The first member that an object of a valid JSON text names twice, if any.
// The parser keeps one of the two silently; a backup whose "numbers" stand
// twice does not say which list is the key's.
std::optional<QString> repeatedMember(const QByteArray& json)
{
    QList<QSet<QString>> objects;  // the members of each open object, innermost last; empty sets for arrays
    QList<bool> isObject;
    const qsizetype n = json.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = json.at(i);
        if (c == '{' || c == '[') {
            objects.append(QSet<QString>());
            isObject.append(c == '{');
        } else if (c == '}' || c == ']') {
            if (!objects.isEmpty()) {
                objects.removeLast();
                isObject.removeLast();
            }
        } else if (c == '"') {
            qsizetype end = i + 1;
            while (end < n && json.at(end) != '"')
                end += json.at(end) == '\\' ? 2 : 1;
            qsizetype next = end + 1;
            while (next < n && (json.at(next) == ' ' || json.at(next) == '\t' || json.at(next) == '\r' || json.at(next) == '\n'))
                ++next;
            // A string followed by a colon is a member's name.
            if (next < n && json.at(next) == ':' && !isObject.isEmpty() && isObject.constLast()) {
                const QString name = stringValue(json.mid(i, end + 1 - i));
                if (objects.last().contains(name))
                    return name;
                objects.last().insert(name);
            }
            i = end;
        }
    }
    return std::nullopt;
}

bool looksLikeJson(const QByteArray& bytes)
{
    for (char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '{' || c == '[';
    }
    return false;
}

// The checks, in the order a reader meets the fields. Each returns the
// problem ("" when the field is good) and fills its part of the backup.
QString checkHeader(const QJsonObject& o)
{
    const QJsonValue format = o.value(kKeyFormat);
    if (format.isUndefined())
        return texts::kBackupNoFormat;
    if (format.toString() != kFormat)
        return texts::kBackupWrongFormat.arg(shown(format), kFormat);
    const QJsonValue version = o.value(kKeyVersion);
    if (version.isUndefined())
        return texts::kBackupNoVersion;
    if (wholeNumber(version) != kVersion)
        return texts::kBackupVersionUnsupported.arg(shown(version)).arg(kVersion);
    return {};
}

QString checkOrigin(const QJsonObject& o, Backup* out)
{
    const QJsonValue taken = o.value(kKeyTaken);
    if (!taken.isString())
        return texts::kBackupNoTaken;
    const QDateTime when = QDateTime::fromString(taken.toString(), Qt::ISODate);
    if (!when.isValid() || when.timeSpec() == Qt::LocalTime)
        return texts::kBackupTakenNotIso.arg(shown(taken));
    // The time is written in UTC with a four-digit year: a zone can move a
    // time out of the years 1 to 9999, and such a time could not be written.
    const QDateTime utc = when.toUTC();
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return texts::kBackupTakenOutOfRange.arg(shown(taken));
    const QJsonValue port = o.value(kKeyPort);
    if (!port.isString())
        return texts::kBackupNoPort;
    // The file holds the time to the second: a fraction is dropped, so that
    // the backup read is the one the file gives when written again.
    out->taken = utc.addMSecs(-utc.time().msec());
    out->port = port.toString();
    return {};
}

QString checkBlock(const QJsonObject& o, Backup* out)
{
    const QJsonValue config = o.value(kKeyConfig);
    if (!config.isString())
        return texts::kBackupNoConfig;
    const QString hex = config.toString();
    for (QChar c : hex)
        if (!isHex(c))
            return texts::kBackupConfigBadChar.arg(oneLine(c));
    const qsizetype wanted = qsizetype(conf::kSize) * 2;
    if (hex.size() != wanted)
        return texts::kBackupConfigWrongLength
            .arg(ru::count(hex.size(), texts::kHexDigitOne, texts::kHexDigitFew,
                           texts::kHexDigitMany))
            .arg(wanted)
            .arg(conf::kSize);
    out->block = QByteArray::fromHex(hex.toLatin1());
    return {};
}

QString checkNumbers(const QJsonObject& o, Backup* out)
{
    const QJsonValue list = o.value(kKeyNumbers);
    if (!list.isArray())
        return texts::kBackupNoNumbers;
    const QJsonArray entries = list.toArray();
    QHash<QString, int> seenAt;  // number -> its first entry
    for (int i = 0; i < entries.size(); ++i) {
        const QString where = texts::kBackupRecordPrefix.arg(i + 1);
        if (!entries.at(i).isObject())
            return where + texts::kBackupRecordNotNumber.arg(shown(entries.at(i)));
        const QJsonObject entry = entries.at(i).toObject();
        const QJsonValue number = entry.value(kKeyNumber);
        if (number.isUndefined())
            return where + texts::kNoNumber;
        // A record the key holds but no command carries is kept only when
        // the file marks it so: a short number, a number held twice.
        const QJsonValue unsent = entry.value(kKeyUnsent);
        if (!unsent.isUndefined() && unsent.toString() != kUnsentShort && unsent.toString() != kUnsentRepeat)
            return where + texts::kBackupBadUnsentMark
                               .arg(shown(unsent), kUnsentShort, kUnsentRepeat);
        const QString digits = number.isString() ? phone::keyForm(number.toString()) : QString();
        const bool keptShort = !unsent.isUndefined() && !digits.isEmpty() && digits.size() < phone::kDigits
            && digits.startsWith(u'8') && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!phone::isElevenDigits(digits) && !keptShort)
            return where + texts::kBackupBadNumber.arg(shown(number));
        const QJsonValue apartment = entry.value(kKeyApartment);
        if (apartment.isUndefined())
            return where + texts::kNoApartment;
        const std::optional<qint64> flat = wholeNumber(apartment);
        if (!flat || *flat < 0 || *flat > kMaxApartment)
            return where + texts::kBackupBadApartment.arg(shown(apartment)).arg(kMaxApartment);
        if (seenAt.contains(digits) && unsent.isUndefined())
            return texts::kBackupNumberTwice.arg(digits).arg(seenAt.value(digits)).arg(i + 1);
        if (!seenAt.contains(digits))
            seenAt.insert(digits, i + 1);
        out->numbers << KeyNumber{digits, int(*flat)};
    }
    return {};
}

}  // namespace

QByteArray toJson(const Backup& backup)
{
    QJsonArray numbers;
    const QList<Unsent> unsent = unsentRecords(backup.numbers);
    for (qsizetype i = 0; i < backup.numbers.size(); ++i) {
        const KeyNumber& n = backup.numbers.at(i);
        QJsonObject entry{{kKeyNumber, n.number}, {kKeyApartment, n.apartment}};
        if (unsent.at(i) != Unsent::No)
            entry.insert(kKeyUnsent, unsent.at(i) == Unsent::Short ? kUnsentShort : kUnsentRepeat);
        numbers.append(entry);
    }
    QJsonObject o{
        {kKeyFormat, kFormat},
        {kKeyVersion, kVersion},
        {kKeyTaken, backup.taken.toUTC().toString(Qt::ISODate)},
        {kKeyPort, backup.port},
        {kKeyConfig, QString::fromLatin1(backup.block.toHex().toUpper())},
        {kKeySettings, QJsonArray::fromStringList(conf_text::lines(backup.block))},
        {kKeyNumbers, numbers},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

ReadResult fromJson(const QByteArray& withBom, const QString& name)
{
    // An editor may save the file with a byte-order mark; JSON has none.
    const QByteArray bytes = withBom.startsWith(kUtf8Bom) ? withBom.mid(kUtf8Bom.size()) : withBom;
    ReadResult out;
    auto refuse = [&](const QString& why) {
        out.backup = Backup{};
        out.error = files::message(name, why);
        return out;
    };
    if (bytes.size() > kMaxBytes)
        return refuse(texts::kBackupTooBig);
    if (bytes.trimmed().isEmpty())
        return refuse(texts::kFileEmpty);
    if (!looksLikeJson(bytes)) {
        if (bytes.size() == qsizetype(conf::kSize))
            return refuse(texts::kBackupLooksLikeConfig);
        return refuse(texts::kBackupNotJson);
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refuse(texts::kBackupJsonError.arg(parseError.offset));
    if (!doc.isObject())
        return refuse(texts::kBackupNoFormatNoVersion);
    if (const std::optional<QString> twice = repeatedMember(bytes))
        return refuse(texts::kBackupFieldTwice.arg(oneLine(*twice)));
    const QJsonObject o = doc.object();
    QString problem = checkHeader(o);
    if (problem.isEmpty())
        problem = checkOrigin(o, &out.backup);
    if (problem.isEmpty())
        problem = checkBlock(o, &out.backup);
    if (problem.isEmpty())
        problem = checkNumbers(o, &out.backup);
    if (!problem.isEmpty())
        return refuse(problem);
    return out;
}

QString write(const QString& path, const Backup& backup)
{
    return files::save(path, toJson(backup), files::Access::OwnerOnly);
}

ReadResult read(const QString& path)
{
    const files::ReadResult file = files::read(path, kMaxBytes + 1);
    if (!file.ok()) {
        ReadResult out;
        out.error = file.error;
        return out;
    }
    return fromJson(file.bytes, path);
}

}  // namespace backup
