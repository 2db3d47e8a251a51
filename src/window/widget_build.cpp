/*
 * Builders that make each control, give it its object name, and tie captions and typing limits to
 * it. ElidedLabel reports zero width so layouts ignore its text, and it draws that text shortened
 * in the middle to the room it gets.
 */
#include "widget_build.h"

#include "input_limit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

QLabel* labelFor(QWidget* parent, const QString& caption, QWidget* buddy)
{
    auto* l = new QLabel(caption, parent);
    l->setBuddy(buddy);
    // The width is fixed when the label is made, so a later font change does not update it.
    l->setMinimumWidth(l->sizeHint().width());  // a caption is never cut
    buddy->setAccessibleName(caption);
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name, const QString& text, int maxLength)
{
    auto* e = named(new QLineEdit(text, parent), name);
    limitTyping(e, maxLength);
    return e;
}

QComboBox* dropDown(QWidget* parent, const char* name, const QStringList& items, int index)
{
    auto* c = named(new QComboBox(parent), name);
    c->addItems(items);
    // An index of -1 leaves the list with no selection.
    c->setCurrentIndex(index);
    return c;
}

QGroupBox* group(QWidget* parent, const QString& caption)
{
    auto* g = new QGroupBox(caption, parent);
    // A group without a caption still gets an accessible name: "Отладка".
    g->setAccessibleName(caption.isEmpty() ? QStringLiteral("Отладка") : caption);
    return g;
}

QToolButton* makeToolButton(QWidget* parent, const char* name, const QString& caption, const QIcon* glyph)
{
    auto* b = named(new QToolButton(parent), name);
    b->setText(caption);
    b->setAutoRaise(false);
    if (glyph) {
        b->setIcon(*glyph);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    return b;
}

// Width 0 in both hints lets the layout give the label any width; the height stays QLabel's.
QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QSize ElidedLabel::sizeHint() const { return {0, QLabel::sizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect room = contentsRect();
    // The whole text is drawn if it fits in the contents rectangle's width.
    painter.drawText(room, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()));
}
