#pragma once
// A small INI file of our own: keys stay in the order they were written, new
// keys are appended to their section, and nothing is escaped or reordered.
// The file's text is Windows-1251. The whole file is written at once (through
// a temporary file), so a failed write leaves the old file whole.

#include <QString>
#include <QStringList>

#include <cstdint>

class IniFile {
public:
    // Reads the file when it exists; a missing or unreadable file is empty.
    explicit IniFile(QString path);
    // Why an existing file was not read ("Файл ...: это канал (FIFO), а не
    // файл"), or "" when it was read or is missing.
    QString problem() const { return problem_; }

    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    // Decimal, or hexadecimal after "0x"; anything else (or a value that
    // does not fit 32 bits) reads as the fallback.
    std::int32_t readInteger(const QString& section, const QString& key, std::int32_t fallback) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, std::int32_t value);

    // Writes the file, creating its folder when needed; throws HandlerError
    // "Не удается сохранить файл <path>: <reason>" when it cannot, and the
    // old file stays as it was.
    void save() const;

    QString text() const { return lines_.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

    static constexpr qint64 kMaxFileSize = 1 << 20;  // a larger file is not read

private:
    int sectionLine(const QString& section) const;
    int keyLine(const QString& section, const QString& key) const;

    QString path_;
    QStringList lines_;
    QString problem_;
};

// Parses an INI integer: decimal or "0x" hexadecimal, optional sign.
bool parseIniInteger(const QString& text, std::int32_t& value);
