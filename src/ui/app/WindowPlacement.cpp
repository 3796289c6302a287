/*
 * Moves a window so that its middle meets the middle of the screen's free area, which leaves out
 * panels and docks.
 */
#include "app/WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace WindowPlacement {

void centreOnScreen(QWidget* window)
{
    if (!window) return;
    QScreen* screen = nullptr;
    if (QWidget* active = QApplication::activeWindow()) screen = active->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame's size counts only once the window is visible; before that the size without the
    // frame is used.
    const QSize size = window->frameSize().isValid() && window->isVisible() ? window->frameSize() : window->size();
    // On a free area of 1920 by 1040 at the origin the centre is (959, 519), so an 800 by 600
    // window goes to (559, 219).
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

}  // namespace WindowPlacement
