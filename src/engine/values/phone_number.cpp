/*
 * Brings typed or pasted telephone text to the key's 11-digit form: separators are dropped, a
 * leading "+7" becomes "8", any other non-digit is refused, and an 11-digit number starting with 7
 * is rewritten to start with 8. problemText maps each result to its log line.
 */
#include "engine/values/phone_number.h"
#include "engine/values/texts.h"

namespace phone {
namespace {
bool isSeparator(QChar c)
{
    return c == u' ' || c == u'\t' || c == QChar(0x00A0) || c == u'(' || c == u')' || c == u'-'
        || c == QChar(0x2010) || c == QChar(0x2011) || c == QChar(0x2012) || c == QChar(0x2013)
        || c == QChar(0x2014) || c == u'.';
}
// QChar::isDigit would also pass digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
}  // namespace

Normalised normalise(const QString& text)
{
    Normalised out;
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text)
        if (!isSeparator(c))
            kept.append(c);
    if (kept.startsWith(u'+')) {
        if (!kept.startsWith(QStringLiteral("+7"))) {
            out.problem = Problem::BadCharacter;
            return out;
        }
        // Two characters become one: by here "+7 (916) 123-45-67" has lost its separators, so
        // "+79161234567" turns into "89161234567".
        kept.replace(0, 2, QStringLiteral("8"));
    }
    for (QChar c : kept) {
        if (!isAsciiDigit(c)) {
            out.problem = Problem::BadCharacter;
            return out;
        }
    }
    // Set before the length check, so a wrong-length result still carries the digits found.
    out.digits = keyForm(kept);
    if (kept.isEmpty())
        out.problem = Problem::Empty;
    else if (kept.size() != kDigits)
        out.problem = Problem::WrongLength;
    return out;
}

QString keyForm(const QString& text)
{
    if (!isElevenDigits(text) || !text.startsWith(u'7'))
        return text;
    return u'8' + text.mid(1);
}

bool isElevenDigits(const QString& text)
{
    if (text.size() != kDigits)
        return false;
    for (QChar c : text)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

QString problemText(Problem problem)
{
    switch (problem) {
    case Problem::None:
        return {};
    case Problem::Empty:
        return texts::kNumberMissing;
    case Problem::BadCharacter:
        return texts::kNumberBadChars;
    case Problem::WrongLength:
        return texts::kNumberMustBe11Digits;
    }
    return {};
}

}  // namespace phone
