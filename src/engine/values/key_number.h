#pragma once
// One entry of the key's list: a subscriber number and its apartment.

#include <QList>
#include <QString>

struct KeyNumber {
    QString number;     // as the key lists it: "8" and ten digits ("89161234567"), or fewer
    int apartment = 0;  // 0 when none was given
    bool operator==(const KeyNumber&) const = default;
};

// Apartment numbers the files and the command line accept: the key keeps 16
// bits for each. (The window's "Кв." box takes three typed digits.)
constexpr int kMaxApartment = 65535;

// Why a record of the key's list never goes out in a command. The key may
// hold a record whose digits end early ("89264") and the same number twice;
// a file keeps such records, so that what the key holds goes through the
// file and back, but a command cannot name them: "DEL 89264" is no number,
// and a command with a number held twice would change the other copy too.
enum class Unsent {
    No,      // 11 digits, the first record of its number in the list
    Short,   // fewer than 11 digits
    Repeat,  // a later record of a number the list already holds
};

// For each record of a list, in order: whether and why it is never sent.
QList<Unsent> unsentRecords(const QList<KeyNumber>& list);
