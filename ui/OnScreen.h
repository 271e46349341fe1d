#pragma once
// Keeps a window's frame on its screen. The windows open at fixed places;
// on a small screen, or at a large scale factor (QT_SCALE_FACTOR=2 turns a
// 1280 x 1024 screen into 640 x 512), the place would put part of the
// window off the screen.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The frame's geometry, wanted at `wanted`, brought onto `available`: moved
// left and up as far as needed, never past the left or top edge, and made
// smaller (down to `minimum`) where it is larger than the area.
QRect FrameOnScreen(const QRect& wanted, const QRect& available, const QSize& minimum);

// Applies FrameOnScreen to a window that is about to be shown, with the
// frame the window manager is expected to add around its client area.
void KeepFrameOnScreen(QWidget& window, const QSize& frame);
