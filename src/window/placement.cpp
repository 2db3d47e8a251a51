#include "placement.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

void centreOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Before a window manager has framed the window for the first time its
    // frame is not known yet and the window itself is centred.
    QRect frame(QPoint(), window->frameGeometry().size());
    frame.moveCenter(area.center());
    // A window larger than the free area keeps its title bar on the screen.
    frame.moveLeft(qMax(frame.left(), area.left()));
    frame.moveTop(qMax(frame.top(), area.top()));
    window->move(frame.topLeft());  // a window's position is that of its frame
}
