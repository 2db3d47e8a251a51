/*
 * Builds the whole text in a QByteArray and copies it out only if it fits with its zero, so a
 * failing call writes nothing.
 */
#include "engine/protocol/tx_format.h"

#include <cstring>

bool formatTx(char* out, std::size_t size, const char* format, const QList<QByteArray>& args)
{
    if (size == 0)
        return false;
    QByteArray text;
    qsizetype next = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            // A "%s" past the last argument expands to nothing; a "%" followed by any other
            // character is copied as it stands.
            if (next < args.size()) {
                const QByteArray& arg = args[next];
                const qsizetype zero = arg.indexOf('\0');
                text += zero < 0 ? arg : arg.left(zero);
            }
            ++next;
            ++p;
        } else {
            text += *p;
        }
    }
    if (std::size_t(text.size()) > size - 1)
        return false;
    std::memcpy(out, text.constData(), std::size_t(text.size()));
    out[text.size()] = '\0';
    return true;
}
