#include "eliding_label.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

ElidingLabel::ElidingLabel(Qt::TextElideMode mode, int widest, QWidget* parent)
    : QLabel(parent), mode_(mode), widest_(widest)
{
}

void ElidingLabel::setFullText(const QString& text)
{
    setText(text);
    setToolTip(text);
}

QString ElidingLabel::shownText() const
{
    const int room = contentsRect().width() - 2 * margin() - 2 * indent();
    return fontMetrics().elidedText(text(), mode_, std::max(0, room));
}

QSize ElidingLabel::sizeHint() const
{
    // As wide as its text, within its minimum width and the widest it may
    // ask for: a long text never widens the status bar past the window.
    const QSize full = QLabel::sizeHint();
    return {std::clamp(full.width(), minimumWidth(), std::max(minimumWidth(), widest_)), full.height()};
}

QSize ElidingLabel::minimumSizeHint() const { return {minimumWidth(), QLabel::minimumSizeHint().height()}; }

void ElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin() + indent(), margin(), -margin() - indent(), -margin());
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}
