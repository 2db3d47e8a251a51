/*
 * Maps an operator index to its three APN texts, built from fixed APN, user and password strings;
 * any index past 2 yields no value.
 */
#include "engine/link/operators.h"

namespace {
QString joined(const char* apn, const char* user, const char* password)
{
    // The outer quotes are left off for the command around the text to supply, so joined("a", "b",
    // "c") gives a","b","c.
    return QStringLiteral("%1\",\"%2\",\"%3").arg(QLatin1String(apn), QLatin1String(user), QLatin1String(password));
}
} // namespace

std::optional<OperatorApn> operatorApn(std::uint8_t index)
{
    switch (index) {
    case 0: {  // APN of 19, user of 7, password of 7
        const QString auth = joined("internet.beeline.ru", "beeline", "beeline");
        return OperatorApn{auth, QStringLiteral("internet.beeline.ru"), auth};
    }
    case 1: {  // APN of 15, user of 3, password of 3
        const QString auth = joined("internet.mts.ru", "mts", "mts");
        return OperatorApn{auth, QStringLiteral("internet.mts.ru"), auth};
    }
    case 2: {  // APN alone, 17 characters
        const QString apn = QStringLiteral("internet.tele2.ru");
        // With no user or password, the APN alone fills all three fields.
        return OperatorApn{apn, apn, apn};
    }
    default:
        return std::nullopt;
    }
}
