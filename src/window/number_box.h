#pragma once
// The telephone-number boxes of the pages ("Номер", "Номер телефона" of the
// key and of the guard): a paste brought to the key's digits or refused
// with a log line, and a number typed as "79161234567" shown in the key's
// form "89161234567" before a command takes it.

#include <QObject>
#include <QString>

class PageHost;
class QLineEdit;

// A paste into a number box: brought to the key's digits, or refused with a log line.
void Paste_number(PageHost& host, QLineEdit* box, const QString& pasted);
// A number typed as "79161234567" (the "+" left out) is the key's
// "89161234567": the box shows that form before a command takes it.
void Key_form_number(QLineEdit* box);

// Watches number boxes: a paste by key or by the box's own menu follows
// the number rule; typing passes as before.
class NumberPasteRule : public QObject {
public:
    NumberPasteRule(PageHost& host, QObject* parent);
    // The box's pastes follow the rule from now on.
    void watch(QLineEdit* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PageHost& host_;
};
