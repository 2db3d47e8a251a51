#pragma once
// Small builders the window and its pages share: a control with its object
// name, a caption bound to its box, an edit box with its typing limit, a
// drop-down list, a group, a tool button with its glyph, a caption that
// never widens its layout.

#include <QLabel>
#include <QString>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QIcon;
class QLineEdit;
class QToolButton;
class QWidget;

template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel* labelFor(QWidget* parent, const QString& caption, QWidget* buddy);
QLineEdit* edit(QWidget* parent, const char* name, const QString& text, int maxLength);
QComboBox* dropDown(QWidget* parent, const char* name, const QStringList& items, int index);
QGroupBox* group(QWidget* parent, const QString& caption);
QToolButton* makeToolButton(QWidget* parent, const char* name, const QString& caption, const QIcon* glyph);

// A one-line caption that never widens its layout: a text longer than the
// room it has shows with "..." in its middle; text() keeps it whole.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};
