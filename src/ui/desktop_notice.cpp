#include "ui/desktop_notice.h"

#include <QSystemTrayIcon>

#include "alert/limit_alert.h"
#include "ui/assets.h"

namespace qib2::ui {

DesktopNotice::DesktopNotice(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("DesktopNotice")); }

void DesktopNotice::Start() {
  if (tray_ || !QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = new QSystemTrayIcon(ProgramIcon(), this);
  tray_->setToolTip(QStringLiteral("QIB-2 live reception"));
  connect(tray_, &QSystemTrayIcon::activated, this, &DesktopNotice::Activated);
  connect(tray_, &QSystemTrayIcon::messageClicked, this, &DesktopNotice::Activated);
  tray_->show();
}

void DesktopNotice::Stop() {
  delete tray_;
  tray_ = nullptr;
}

bool DesktopNotice::Show(const LimitNotice& notice) {
  LimitAlert alert;
  alert.change = {.channel = notice.channel,
                  .from = LimitState::kOk,
                  .to = notice.verdict.state,
                  .value = notice.value,
                  .threshold = notice.verdict.threshold,
                  .fcpu_time = notice.fcpu_time};
  last_text_ = AlertText(alert) + QStringLiteral(" (beacon #%1)").arg(notice.beacon);
  if (!tray_ || !QSystemTrayIcon::supportsMessages()) return false;
  tray_->showMessage(QStringLiteral("QIB-2 red limit, channel %1").arg(notice.channel), last_text_, QSystemTrayIcon::Critical,
                     15'000);
  return true;
}

}  // namespace qib2::ui
