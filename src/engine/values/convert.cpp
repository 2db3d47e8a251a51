#include "engine/values/convert.h"

std::int32_t StrToInt(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    qint64 v = 0;
    // Decimal digits only (no "0x", no blanks inside), with an optional sign.
    bool shape = !t.isEmpty();
    for (int i = 0; shape && i < t.size(); ++i) {
        const QChar c = t[i];
        shape = c.isDigit() ? c.unicode() < 128 : (i == 0 && (c == u'-' || c == u'+') && t.size() > 1);
    }
    if (shape)
        v = t.toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        throw HandlerError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return std::int32_t(v);
}
