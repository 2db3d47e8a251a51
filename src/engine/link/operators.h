#pragma once
// The operator table: the APN texts of the three mobile operators, for the
// modem's GPRS commands and for the key's APN command.

#include <QString>

#include <cstdint>
#include <optional>

struct OperatorApn {
    QString modemApnAuth;  // APN, user and password joined by "," (quote, comma, quote)
    QString modemApn;      // the APN alone
    QString deviceApn;     // the text sent to the key
};

// Rows 0 "Билайн", 1 "МТС", 2 "Теле2"; nothing for any other index.
std::optional<OperatorApn> operatorApn(std::uint8_t index);
