#include "ui/close_keys.h"

#include <QAction>
#include <QWidget>

namespace qib2::ui {

void CloseOnEscapeOrCtrlW(QWidget* window) {
  auto* close = new QAction(window);
  close->setObjectName(QStringLiteral("CloseWindow"));
  close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
  close->setShortcutContext(Qt::WindowShortcut);
  window->addAction(close);
  QObject::connect(close, &QAction::triggered, window, &QWidget::close);
}

}  // namespace qib2::ui
