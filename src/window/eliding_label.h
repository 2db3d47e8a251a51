#pragma once
// A status-bar panel that keeps its whole text (its accessible name and what
// text() returns) but draws only what fits, with "…" where it is cut, and
// shows the whole text as its tooltip. The window has a fixed size: a long
// port path or message must not push the panels past its edge.

#include <QLabel>

class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    // widest: how wide the panel asks to be for a long text (at least its
    // minimum width); the rest of it is cut.
    ElidingLabel(Qt::TextElideMode mode, int widest, QWidget* parent = nullptr);

    // Sets the text and, with it, the tooltip.
    void setFullText(const QString& text);
    // What the panel shows now ("" for an empty text).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode mode_;
    int widest_;
};
