#include "ui/OnScreen.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect FrameOnScreen(const QRect& wanted, const QRect& available, const QSize& minimum) {
    QRect frame = wanted;
    frame.setWidth(std::max(std::min(frame.width(), available.width()), minimum.width()));
    frame.setHeight(std::max(std::min(frame.height(), available.height()), minimum.height()));
    // Off the right or bottom edge: back by as much; the left and top edge
    // win when the frame is still larger than the area.
    frame.moveLeft(std::max(std::min(frame.left(), available.right() + 1 - frame.width()), available.left()));
    frame.moveTop(std::max(std::min(frame.top(), available.bottom() + 1 - frame.height()), available.top()));
    return frame;
}

void KeepFrameOnScreen(QWidget& window, const QSize& frame) {
    QScreen* screen = QGuiApplication::screenAt(window.pos());
    if (!screen) screen = window.screen();
    if (!screen) return;
    const QRect wanted(window.pos(), window.size() + frame);
    const QSize minimum = window.minimumSize() + frame;
    const QRect fitted = FrameOnScreen(wanted, screen->availableGeometry(), minimum);
    if (fitted.size() != wanted.size()) window.resize(fitted.size() - frame);
    window.move(fitted.topLeft());
}
