#pragma once
// How big a window opens on a screen, and keeping its frame on the screen's free area (without
// panels and docks): a window larger than the area opens at the area's size, its contents
// shrinking or scrolling, never with its title bar out of reach.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace qib2::ui {

// The window frame's width on each side of the client area, as the window manager draws it. Until
// the window is shown the frame is not known, and a frame as large as common desktops draw is
// assumed, so that a window sized with it fits.
QMargins FrameMargins(const QWidget* window);

// The size (without frame) a window wanting `wanted` gets in `available` with a frame of `frame`:
// `wanted` where it fits, else as much of it as fits, never below a small floor that keeps the
// window usable on any screen.
QSize FitSize(QSize wanted, const QRect& available, const QMargins& frame);

// Moves a normal (not maximised) window so that its frame lies within the free area of its
// screen, as far as its size allows: the title bar always stays inside.
void KeepFrameOnScreen(QWidget* window);

}  // namespace qib2::ui
