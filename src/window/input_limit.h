#pragma once
// A length limit that applies to typing only. QLineEdit::setMaxLength would
// also cut texts that the program sets (a device number of 65535 in a box of
// four typed characters); this validator leaves programmatic texts whole and
// still refuses typed or pasted text that would make the box too long.

#include <QValidator>

class QLineEdit;

// It can also refuse characters outside a set, so that pasted text obeys the
// same rule as typed keys.
class TypingLimit : public QValidator {
public:
    using CharRule = bool (*)(QChar);
    TypingLimit(int maxLength, QObject* parent, CharRule accepts = nullptr)
        : QValidator(parent), max_(maxLength), accepts_(accepts) {}
    State validate(QString& input, int&) const override
    {
        if (max_ >= 0 && input.size() > max_)
            return Invalid;
        if (accepts_)
            for (QChar c : input)
                if (!accepts_(c))
                    return Invalid;
        return Acceptable;
    }
    int maxLength() const { return max_; }
    void setCharRule(CharRule accepts) { accepts_ = accepts; }

private:
    int max_;
    CharRule accepts_;
};

// Applies a typing limit to an edit box (no limit when maxLength < 0).
void limitTyping(QLineEdit* edit, int maxLength);
// Refuses typed or pasted characters outside a set (keeps the length limit).
void limitCharacters(QLineEdit* edit, TypingLimit::CharRule accepts);
// The typing limit of an edit box, or -1.
int typingLimit(const QLineEdit* edit);
