/*
 * Works out a paste into a number box without touching the widget. A number that normalises whole
 * replaces the box's text; one with the wrong length is spliced in at the selection, and accepted
 * only while the result holds at most phone::kDigits characters.
 */
#include "number_paste.h"

#include <algorithm>

NumberPaste pasteNumber(const QString& boxText, int selectionStart, int selectionLength, const QString& pasted)
{
    NumberPaste out;
    const phone::Normalised number = phone::normalise(pasted);
    if (number.ok()) {
        out.accepted = true;
        out.text = number.digits;
        out.cursor = int(number.digits.size());
        return out;
    }
    if (number.problem != phone::Problem::WrongLength) {
        out.problem = number.problem;
        return out;
    }
    const int size = int(boxText.size());
    // Clamping keeps a stray selection inside the text: start 20 with length 3 in a 5-character
    // box becomes start 5 with length 0, an append.
    const int from = std::clamp(selectionStart, 0, size);
    const int length = std::clamp(selectionLength, 0, size - from);
    QString text = boxText;
    text.replace(from, length, number.digits);
    if (text.size() > phone::kDigits) {
        out.problem = phone::Problem::WrongLength;
        return out;
    }
    out.accepted = true;
    out.text = phone::keyForm(text);  // the paste that completes a "7..." number
    out.cursor = from + int(number.digits.size());
    return out;
}
