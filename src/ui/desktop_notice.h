#pragma once
// A red limit notice of a live reception as a desktop notification: QSystemTrayIcon::showMessage,
// which Qt hands to the freedesktop notification service where the desktop has a tray that
// speaks D-Bus. Where there is no tray at all, nothing is shown and nothing waits for one: the
// Limits window keeps the notice either way.

#include <QObject>
#include <QString>

#include "ui/limit_notices.h"

class QSystemTrayIcon;

namespace qib2::ui {

class DesktopNotice : public QObject {
  Q_OBJECT

 public:
  explicit DesktopNotice(QObject* parent = nullptr);

  // A reception starts: the program's icon goes into the tray, where there is one.
  void Start();
  // It ends: the icon goes.
  void Stop();
  // Shows a notice that turned red; false when there is no tray to show it.
  bool Show(const LimitNotice& notice);

  // What the last red notice said, shown or not.
  const QString& LastText() const { return last_text_; }

 signals:
  // The user clicked the icon or the notification.
  void Activated();

 private:
  QSystemTrayIcon* tray_ = nullptr;
  QString last_text_;
};

}  // namespace qib2::ui
