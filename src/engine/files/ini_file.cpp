/*
 * Keeps an INI file as its list of text lines, so reads and writes touch only the lines they find
 * and every other line is written back unchanged. The constructor loads and splits the text.
 * sectionLine finds the first header of a name and keyLine the first key under it, both
 * case-insensitively, and every read and write goes through them. Writes change only the lines in
 * memory; nothing reaches the disk until save writes the whole joined text.
 */
#include "engine/files/ini_file.h"

#include "engine/values/convert.h"
#include "engine/files/file_io.h"
#include "engine/serial/text_codec.h"

#include <QDir>
#include <QFileInfo>

namespace {
// A header is a trimmed line framed by brackets, and its name is trimmed inside, so "[ Config ]"
// names Config; "[]" also counts, with an empty name.
bool isSection(const QString& line, QString* name = nullptr)
{
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}
} // namespace

bool parseIniInteger(const QString& text, std::int32_t& value)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return false;
    // Only ASCII digits of the chosen base get through, so a second sign, inner blanks or
    // full-width digits fail here before toLongLong sees them.
    for (QChar c : t)
        if (c.unicode() >= 128 || !(base == 16 ? isxdigit(c.toLatin1()) : isdigit(c.toLatin1())))
            return false;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, base);
    const qint64 s = negative ? -v : v;
    if (!ok || s < INT32_MIN || s > (base == 16 ? qint64(UINT32_MAX) : qint64(INT32_MAX)))
        return false;
    // Hexadecimal may reach 0xFFFFFFFF and wraps into the negative range: 0xFFFFFFFF gives v =
    // 4294967295, which becomes -1 as int32. A decimal value must lie within INT32_MIN..INT32_MAX.
    value = std::int32_t(std::uint32_t(s));
    return true;
}

// A missing or over-size file leaves lines_ and problem_ empty; only a failed read sets problem_.
IniFile::IniFile(QString path) : path_(std::move(path))
{
    // A missing file is an empty one; anything else that cannot be read (a
    // FIFO or a device in its place, which would hold the program up) is
    // refused at once and said.
    if (!QFileInfo::exists(path_) || QFileInfo(path_).size() > kMaxFileSize)
        return;
    const files::ReadResult file = files::read(path_, kMaxFileSize);
    if (!file.ok()) {
        problem_ = file.error;
        return;
    }
    const QString text = fromWire(file.bytes);
    // LF and CRLF files split into the same lines, and dropping the '\r' lets text() put CRLF back
    // on every line.
    lines_ = text.split(QLatin1Char('\n'));
    for (QString& l : lines_)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // split turns a final "\r\n" into an empty last line, and text() adds its own CRLF, so without
    // this every save would add a blank line.
    while (!lines_.isEmpty() && lines_.last().isEmpty())
        lines_.removeLast();
}

int IniFile::sectionLine(const QString& section) const
{
    QString name;
    for (int i = 0; i < lines_.size(); ++i)
        if (isSection(lines_[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniFile::keyLine(const QString& section, const QString& key) const
{
    const int start = sectionLine(section);
    if (start < 0)
        return -1;
    // The scan stops at the next header, so keys under a second header of the same name are never
    // found.
    for (int i = start + 1; i < lines_.size() && !isSection(lines_[i]); ++i) {
        // eq > 0 passes over lines without '=' and lines that begin with it; the key is the
        // trimmed text before the first '='.
        const int eq = lines_[i].indexOf(QLatin1Char('='));
        if (eq > 0 && lines_[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const
{
    const int i = keyLine(section, key);
    if (i < 0)
        return fallback;
    // "Port = COM3 " reads COM3; any later '=' stays in the value.
    return lines_[i].mid(lines_[i].indexOf(QLatin1Char('=')) + 1).trimmed();
}

std::int32_t IniFile::readInteger(const QString& section, const QString& key, std::int32_t fallback) const
{
    std::int32_t v = 0;
    // An absent key reads as an empty string, which parseIniInteger refuses, so it also gives the
    // fallback.
    return parseIniInteger(readString(section, key, QString()), v) ? v : fallback;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString line = key + QLatin1Char('=') + value;
    const int existing = keyLine(section, key);
    if (existing >= 0) {
        // The whole line is replaced, so any spacing around '=' is lost.
        lines_[existing] = line;
        return;
    }
    int start = sectionLine(section);
    if (start < 0) {
        lines_ << QLatin1Char('[') + section + QLatin1Char(']');
        start = int(lines_.size()) - 1;
    }
    // After the section's last key (blank lines and comments stay below it).
    int at = start + 1;
    for (int i = start + 1; i < lines_.size() && !isSection(lines_[i]); ++i)
        if (lines_[i].contains(QLatin1Char('=')))
            at = i + 1;
    lines_.insert(at, line);
}

void IniFile::writeInteger(const QString& section, const QString& key, std::int32_t value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::save() const
{
    const QString folder = QFileInfo(path_).absolutePath();
    QDir().mkpath(folder);
    // Any error text from files::save reaches the caller only as this exception.
    if (const QString error = files::save(path_, toWire(text())); !error.isEmpty())
        throw HandlerError(error);
}
