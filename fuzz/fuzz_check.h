#pragma once
// What the fuzz targets share: a broken invariant stops the run (libFuzzer
// keeps the input as a crash) after saying which one it was.

#include <QString>

#include <cstdio>
#include <cstdlib>

// Stops the run when ok is false; detail is printed below the invariant's name.
inline void require(bool ok, const char* invariant, const QString& detail = {})
{
    if (ok)
        return;
    std::fprintf(stderr, "\n*** invariant broken: %s\n%s\n", invariant, qUtf8Printable(detail));
    std::fflush(stderr);
    std::abort();
}

// True when text holds no line break of any kind: LF, CR, vertical tab,
// form feed, NEL, line and paragraph separators.
inline bool isOneLine(const QString& text)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case 0x000A: case 0x000B: case 0x000C: case 0x000D:
        case 0x0085: case 0x2028: case 0x2029:
            return false;
        default:
            break;
        }
    }
    return true;
}

// True when text is exactly 11 ASCII digits.
inline bool isElevenAsciiDigits(const QString& text)
{
    if (text.size() != 11)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// A number as the key lists it: "8" and ten ASCII digits, or fewer for a
// record whose digits end early.
inline bool isKeyListedNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > 11 || !text.startsWith(u'8'))
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}
