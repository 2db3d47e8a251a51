#pragma once
// Pasting into a telephone-number box. Numbers copied from documents come
// with spaces, brackets, dashes and a "+7"; the pasted text is brought to the
// key's digits before it reaches the box. Typing is not concerned: typed keys
// keep the boxes' own rules.

#include "engine/values/phone_number.h"

#include <QString>

struct NumberPaste {
    bool accepted = false;
    QString text;     // the box's text after the paste
    int cursor = 0;   // the cursor, just after the pasted digits
    phone::Problem problem = phone::Problem::None;  // why a paste is refused
};

// What pasting `pasted` into a box that holds `boxText` does, with the
// selection starting at selectionStart and selectionLength characters long
// (0: no selection, the cursor at selectionStart). A whole number replaces
// the box's text wherever the cursor stands; part of a number goes in at the
// cursor, in place of the selection, as long as the box then holds at most 11
// characters. Anything else is refused and says why.
NumberPaste pasteNumber(const QString& boxText, int selectionStart, int selectionLength, const QString& pasted);
