/*
 * Tags each record as sendable, short or repeated in one pass, remembering the numbers already
 * seen.
 */
#include "engine/values/key_number.h"

#include "engine/values/phone_number.h"

#include <QSet>

QList<Unsent> unsentRecords(const QList<KeyNumber>& list)
{
    QList<Unsent> out;
    out.reserve(list.size());
    QSet<QString> seen;
    for (const KeyNumber& n : list) {
        if (!phone::isElevenDigits(n.number))
            out << Unsent::Short;
        else if (seen.contains(n.number))
            out << Unsent::Repeat;
        else
            out << Unsent::No;
        // Inserted after the test, so only later copies become Repeat.
        seen.insert(n.number);
    }
    return out;
}
