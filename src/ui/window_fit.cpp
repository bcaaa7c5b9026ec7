#include "ui/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace qib2::ui {
namespace {

// A title bar and borders of the larger desktops (GNOME, KDE at 1.25x); a smaller real frame only
// leaves a few pixels free.
constexpr QMargins kAssumedFrame(8, 40, 8, 8);
constexpr QSize kSmallest(320, 240);

}  // namespace

QMargins FrameMargins(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect inner = window->geometry();
  if (!window->isVisible() || frame == inner) return kAssumedFrame;
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(), frame.bottom() - inner.bottom()};
}

QSize FitSize(QSize wanted, const QRect& available, const QMargins& frame) {
  const QSize room = available.size().shrunkBy(frame);
  return wanted.boundedTo(room).expandedTo(kSmallest);
}

void KeepFrameOnScreen(QWidget* window) {
  if (window->isMaximized() || window->isFullScreen()) return;
  // The screen the window stands on, which a window moved there before it was shown may not know.
  const QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center());
  if (!screen) screen = window->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  QRect frame = window->frameGeometry();
  // Right and bottom edges first, so that the left and top win where the frame is too big.
  if (frame.right() > area.right()) frame.moveRight(area.right());
  if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
  if (frame.left() < area.left()) frame.moveLeft(area.left());
  if (frame.top() < area.top()) frame.moveTop(area.top());
  if (frame.topLeft() != window->frameGeometry().topLeft()) window->move(frame.topLeft());
}

}  // namespace qib2::ui
