#pragma once
// Telephone numbers as the key keeps them: exactly 11 digits, a Russian
// number in its domestic form ("89161234567"). Numbers copied from
// documents and spreadsheets come with spaces, brackets, dashes and a
// "+7" country code, or as "79161234567" when a spreadsheet has dropped the
// "+"; they are brought to that form before anything is sent. The key lists
// every number as "8" and ten digits, so a number sent as "7..." would come
// back as another number.

#include <QString>

namespace phone {

constexpr int kDigits = 11;

enum class Problem {
    None,          // digits holds the 11 digits
    Empty,         // nothing but separators, or nothing at all
    BadCharacter,  // a letter or a sign that is not a separator, or a "+" not followed by 7
    WrongLength,   // digits, but not 11 of them
};

struct Normalised {
    QString digits;   // the digits found, "+7" turned into "8" (also when the length is wrong),
                      // an 11-digit "7..." turned into "8..."
    Problem problem = Problem::None;
    bool ok() const { return problem == Problem::None; }
};

// Drops spaces (also non-breaking), tabs, brackets, dashes and dots; a
// leading "+7" becomes "8". Whatever is left must be 11 digits; eleven
// digits beginning with 7 are the number beginning with 8.
Normalised normalise(const QString& text);

// The number as the key keeps it: eleven ASCII digits beginning with 7 become
// the same digits beginning with 8; any other text is returned as it is.
QString keyForm(const QString& text);

// True when text is exactly 11 ASCII digits, as the number boxes must hold.
bool isElevenDigits(const QString& text);

// The log text for a problem ("" for Problem::None).
QString problemText(Problem problem);

}  // namespace phone
