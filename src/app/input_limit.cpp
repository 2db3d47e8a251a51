/*
 * Attaches a TypingLimit validator to an edit box and reads its limit back, -1 when none is
 * attached.
 */
#include "app/input_limit.h"

#include <QLineEdit>

void limitTyping(QLineEdit* edit, int maxLength)
{
    if (maxLength >= 0)
        edit->setValidator(new TypingLimit(maxLength, edit));
}

int typingLimit(const QLineEdit* edit)
{
    const auto* v = dynamic_cast<const TypingLimit*>(edit->validator());
    return v ? v->maxLength() : -1;
}
