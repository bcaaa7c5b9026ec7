#include "ui/beacon_navigator.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

namespace qib2::ui {
namespace {

// A field the user types into keeps its own cursor keys; read-only value boxes do not need them.
bool NeedsCursorKeys(const QWidget* focus) {
  if (!focus) return false;
  if (const auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(focus)) return combo->isEditable();
  return qobject_cast<const QAbstractSpinBox*>(focus) != nullptr;
}

}  // namespace

BeaconNavigator::BeaconNavigator(QWidget* window, QScrollBar* scroll, std::function<bool(const QWidget*)> over_grid)
    : QObject(window), window_(window), scroll_(scroll), over_grid_(std::move(over_grid)) {
  qApp->installEventFilter(this);
}

BeaconNavigator::~BeaconNavigator() { qApp->removeEventFilter(this); }

bool BeaconNavigator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::Wheel) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !window_ || widget->window() != window_ || !scroll_->isEnabled()) return false;

  if (event->type() == QEvent::Wheel) {
    if (!over_grid_(widget)) return false;
    const int notches = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
    if (notches == 0) return false;
    Step(-notches);  // wheel away from the user goes back, as it scrolls up
    return true;
  }

  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->modifiers() & ~(Qt::KeypadModifier)) return false;
  // An open menu, the menu bar stepped through from the keyboard, or a dialog has the keys.
  if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
  if (qobject_cast<const QMenuBar*>(QApplication::focusWidget())) return false;
  if (qobject_cast<const QMenuBar*>(widget)) return false;
  if (NeedsCursorKeys(QApplication::focusWidget())) return false;
  if (widget->property(kOwnKeysProperty).toBool()) return false;
  switch (key->key()) {
    case Qt::Key_Left: Step(-1); return true;
    case Qt::Key_Right: Step(1); return true;
    case Qt::Key_PageUp: Step(-kPageBeacons); return true;
    case Qt::Key_PageDown: Step(kPageBeacons); return true;
    case Qt::Key_Home: StepTo(scroll_->minimum()); return true;
    case Qt::Key_End: StepTo(scroll_->maximum()); return true;
    default: return false;
  }
}

void BeaconNavigator::Step(int beacons) {
  const long long target = static_cast<long long>(scroll_->value()) + beacons;
  StepTo(static_cast<int>(std::clamp<long long>(target, scroll_->minimum(), scroll_->maximum())));
}

void BeaconNavigator::StepTo(int position) { scroll_->setValue(position); }

}  // namespace qib2::ui
