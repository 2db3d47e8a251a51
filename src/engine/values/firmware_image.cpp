#include "engine/values/firmware_image.h"

#include <QStringDecoder>

namespace firmware {

bool looksLikeText(const QByteArray& bytes)
{
    QByteArrayView rest(bytes);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    if (rest.isEmpty())
        return false;
    for (const char c : rest) {
        const auto b = static_cast<unsigned char>(c);
        // Tab, line feed, vertical tab, form feed and carriage return are
        // text; any other control byte (a zero, an escape, DEL) is not.
        const bool layout = b >= 0x09 && b <= 0x0D;
        if ((b < 0x20 && !layout) || b == 0x7F)
            return false;
    }
    // The bytes from 0x80 up spell letters in one of the two encodings:
    // Windows-1251 leaves only 0x98 unused, UTF-8 has its own rules.
    if (!rest.contains('\x98'))
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(rest);
    return !utf8.hasError() && !decoded.isEmpty();
}

} // namespace firmware
