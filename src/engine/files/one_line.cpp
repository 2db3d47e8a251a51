/*
 * Copies the text, replacing each character of the Other_Control category and each line or
 * paragraph separator with a backslash escape.
 */
#include "engine/files/one_line.h"

namespace {
bool needsEscape(QChar c)
{
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}
}  // namespace

QString oneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!needsEscape(c)) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default: {
            const bool byte = c.unicode() < 0x100;
            out += QLatin1String(byte ? "\\x" : "\\u");
            out += QString::number(c.unicode(), 16).toUpper().rightJustified(byte ? 2 : 4, u'0');
        }
        }
    }
    return out;
}
