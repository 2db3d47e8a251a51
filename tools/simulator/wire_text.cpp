/*
 * Renders line bytes as log text; a backslash is doubled so that it cannot be mistaken for the
 * start of an escape.
 */
#include "wire_text.h"

namespace sim {

QString wireText(QByteArrayView bytes, int maxShown)
{
    QString out;
    qsizetype shown = 0;
    // The limit counts output characters, not bytes: an escaped byte takes up to four, so fewer
    // bytes fit.
    for (; shown < bytes.size() && out.size() < maxShown; ++shown) {
        const auto c = std::uint8_t(bytes[shown]);
        if (c == '\r')
            out += QLatin1String("\\r");
        else if (c == '\n')
            out += QLatin1String("\\n");
        else if (c == 0x1A)
            out += QLatin1String("^Z");
        else if (c == '\\')
            out += QLatin1String("\\\\");
        else if (c >= 0x20 && c < 0x7F)
            out += QLatin1Char(char(c));
        else
            out += QLatin1String("\\x") + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    // The suffix gives the whole input length, e.g. 200 printable bytes cut after 160 end in "...
    // (200 bytes)".
    if (shown < bytes.size())
        out += QStringLiteral("... (%1 bytes)").arg(bytes.size());
    return out;
}

} // namespace sim
