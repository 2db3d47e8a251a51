/*
 * Attaches, adjusts or reads an edit box's TypingLimit validator.
 */
#include "input_limit.h"

#include <QLineEdit>

void limitTyping(QLineEdit* edit, int maxLength)
{
    if (maxLength >= 0)
        edit->setValidator(new TypingLimit(maxLength, edit));
}

void limitCharacters(QLineEdit* edit, TypingLimit::CharRule accepts)
{
    // An existing TypingLimit keeps its length limit and only swaps its rule; otherwise a new one
    // without a length limit (-1) is installed.
    if (auto* v = const_cast<TypingLimit*>(dynamic_cast<const TypingLimit*>(edit->validator())))
        v->setCharRule(accepts);
    else
        edit->setValidator(new TypingLimit(-1, edit, accepts));
}

int typingLimit(const QLineEdit* edit)
{
    const auto* v = dynamic_cast<const TypingLimit*>(edit->validator());
    return v ? v->maxLength() : -1;
}
