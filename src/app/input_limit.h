#pragma once
// A length limit that applies to typing only. QLineEdit::setMaxLength would
// also cut texts that the program sets (a device number of 65535 in a box of
// four typed characters); this validator leaves programmatic texts whole and
// still refuses typed or pasted text that would make the box too long.

#include <QValidator>

class QLineEdit;

class TypingLimit : public QValidator {
public:
    TypingLimit(int maxLength, QObject* parent) : QValidator(parent), max_(maxLength) {}
    State validate(QString& input, int&) const override
    {
        return input.size() > max_ ? Invalid : Acceptable;
    }
    int maxLength() const { return max_; }

private:
    int max_;
};

// Applies a typing limit to an edit box (no limit when maxLength < 0).
void limitTyping(QLineEdit* edit, int maxLength);
// The typing limit of an edit box, or -1.
int typingLimit(const QLineEdit* edit);
