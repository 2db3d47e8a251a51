#pragma once
// Russian plural forms for counts in messages: "1 номер", "2 номера",
// "5 номеров", "11 номеров", "21 номер".

#include <QString>

#include <cstdlib>

namespace ru {

// The form of the noun that goes with n: one for 1, 21, 101 ...; few for
// 2-4, 22-24 ...; many for 0, 5-20, 25-30, 111-114 ... The sign of n is ignored.
inline QString plural(long long n, const QString& one, const QString& few, const QString& many)
{
    const long long a = std::llabs(n);
    const long long tens = a % 100;
    const long long units = a % 10;
    if (tens >= 11 && tens <= 14)
        return many;
    if (units == 1)
        return one;
    if (units >= 2 && units <= 4)
        return few;
    return many;
}

// The count and its noun: count(5, "номер", "номера", "номеров") is "5 номеров".
inline QString count(long long n, const QString& one, const QString& few, const QString& many)
{
    return QString::number(n) + u' ' + plural(n, one, few, many);
}

}  // namespace ru
