#pragma once
// One entry of the key's list: a subscriber number and its apartment.

#include <QString>

struct KeyNumber {
    QString number;     // 11 digits as the key lists them ("89161234567")
    int apartment = 0;  // 0 when none was given
    bool operator==(const KeyNumber&) const = default;
};

// Apartment numbers the number boxes and the files accept.
constexpr int kMaxApartment = 999;
