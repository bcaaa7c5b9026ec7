// The window's side of the limits: the Limits menu, the value boxes' marks, the Limits window and
// the notices of a live reception.

#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>

#include "store/limit_scan.h"
#include "ui/channel_grid.h"
#include "ui/chart/channel_chart.h"
#include "ui/limit_marks.h"
#include "ui/limits_window.h"
#include "ui/main_window.h"
#include "ui/window_style.h"

namespace qib2::ui {
namespace {

QString ChooseLimitsFile(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Load Limits File"), {},
                                      QStringLiteral("Limits Files (*.limits);;All Files (*)"));
}

QString SourceText(const WindowLimits& limits) {
  switch (limits.Choice()) {
    case LimitsChoice::kNone: break;
    case LimitsChoice::kDefault:
      return QStringLiteral("Default limits (%1), %2 channels").arg(limits.Path()).arg(limits.Table().size());
    case LimitsChoice::kFile:
      return QStringLiteral("Limits of %1, %2 channel%3")
          .arg(limits.Path())
          .arg(limits.Table().size())
          .arg(limits.Table().size() == 1 ? QString() : QStringLiteral("s"));
  }
  return QStringLiteral("No limits: Limits > Load Limits File... or Default Limits");
}

}  // namespace

void MainWindow::BuildLimitsMenu(QMenuBar* bar) {
  choose_limits_ = ChooseLimitsFile;
  limit_notices_ = std::make_unique<LimitNotices>();
  connect(limit_notices_.get(), &LimitNotices::Changed, this, [this] {
    if (session_->Live().IsActive()) ShowLiveStatus(live_status_);
  });
  // Red is worth telling someone who is not looking at the window.
  desktop_notice_ = new DesktopNotice(this);
  connect(limit_notices_.get(), &LimitNotices::Raised, desktop_notice_, [this](const LimitNotice& notice) {
    if (IsRed(notice.verdict.state)) desktop_notice_->Show(notice);
  });
  connect(desktop_notice_, &DesktopNotice::Activated, this, &MainWindow::ShowLimitsWindow);

  QMenu* menu = bar->addMenu(QStringLiteral("&Limits"));
  menu->setObjectName(QStringLiteral("MnuLimits"));
  limits_choice_ = new QActionGroup(this);
  const auto add = [&](const char* name, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
  };
  QAction* file = add("MenuLimitsLoad", QStringLiteral("&Load Limits File..."));
  QAction* shipped = add("MenuLimitsDefault", QStringLiteral("&Default Limits"));
  QAction* none = add("MenuLimitsNone", QStringLiteral("&No Limits"));
  // The checked entry says which limits are in use; a file that failed leaves the check where it was.
  for (QAction* action : {file, shipped, none}) {
    action->setCheckable(true);
    limits_choice_->addAction(action);
  }
  connect(file, &QAction::triggered, this, &MainWindow::MenuLoadLimits);
  connect(shipped, &QAction::triggered, this, [this] { ShowLimitsError(session_->Limits().UseDefault()); });
  connect(none, &QAction::triggered, this, [this] { session_->Limits().UseNone(); });
  menu->addSeparator();
  QAction* panel = add("MenuLimitsWindow", QStringLiteral("Limits &Window"));
  panel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  connect(panel, &QAction::triggered, this, &MainWindow::ShowLimitsWindow);

  connect(&session_->Limits(), &WindowLimits::Changed, this, &MainWindow::LimitsChanged);
}

void MainWindow::MenuLoadLimits() {
  const QString path = choose_limits_ ? choose_limits_(this) : QString();
  if (path.isEmpty()) return LimitsChanged();
  const QString error = session_->Limits().UseFile(path);
  ShowLimitsError(error);
  if (error.isEmpty()) {
    status_line_->setText(
        QStringLiteral("Limits of %1 channels in use, from %2").arg(session_->Limits().Table().size()).arg(path));
  }
}

void MainWindow::ShowLimitsError(const QString& text) {
  // The check follows the limits in use, also when the choice failed.
  const std::array<const char*, 3> names = {"MenuLimitsNone", "MenuLimitsDefault", "MenuLimitsLoad"};
  const std::size_t chosen = static_cast<std::size_t>(session_->Limits().Choice());
  for (QAction* action : limits_choice_->actions()) action->setChecked(action->objectName() == QLatin1String(names[chosen]));
  if (text.isEmpty()) return;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Limits"),
                  text + QStringLiteral("\n\nThe limits in use stay as they were."), QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("LimitsError"));
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void MainWindow::LimitsChanged() {
  ShowLimitsError({});
  ForgetWholeLimits();
  if (session_->Live().IsActive()) StartLiveLimits();
  // Marks and lists show the new limits at once, on the beacon in view.
  ShowRecord(record_scroll_->isEnabled() ? record_scroll_->value() : 0);
  RefreshLimitsWindow();
  chart_->ShowLimitsChanged();
}

void MainWindow::ShowBeaconLimits(std::int64_t n, const BeaconRecord* record, const RecordTexts& texts) {
  const std::vector<ChannelVerdict> out =
      record ? OutOfLimits(*record, session_->Limits().Table()) : std::vector<ChannelVerdict>{};
  limit_marks_->Show(out, texts, session_->Formats());
  if (limits_window_) limits_window_->ShowBeacon(record ? n : 0, out, texts);
}

void MainWindow::ForgetWholeLimits() {
  whole_limits_.reset();
  if (limits_window_) RefreshLimitsWindow();
}

void MainWindow::ShowLimitsWindow() {
  if (limits_window_) {
    BringToFront(limits_window_);
    return;
  }
  limits_window_ = new LimitsWindow(*limit_notices_, session_->Formats());
  limits_window_->OnGoTo([this](std::int64_t n) {
    ShowClickedBeacon(n);
    BringToFront(this);
  });
  RefreshLimitsWindow();
  ShowRecord(record_scroll_->isEnabled() ? record_scroll_->value() : 0);
  CenterOnScreen(limits_window_);
  limits_window_->show();
}

void MainWindow::RefreshLimitsWindow() {
  if (!limits_window_) return;
  const WindowLimits& limits = session_->Limits();
  limits_window_->ShowSource(SourceText(limits));
  if (session_->IsBusy()) {
    limits_window_->ShowWhole({}, QStringLiteral("Loading"));
    return;
  }
  QString what = QStringLiteral("Whole capture");
  if (!ArchiveShown().isEmpty()) what = QStringLiteral("Whole archive");
  if (live_summary_) {
    limits_window_->ShowWhole(live_summary_->Violations(), QStringLiteral("Reception so far"));
    return;
  }
  if (!whole_limits_) whole_limits_ = ScanLimits(Store(), limits.Table());
  limits_window_->ShowWhole(*whole_limits_, what);
}

void MainWindow::StartLiveLimits() {
  const LimitsTable& table = session_->Limits().Table();
  // New limits during a reception: notices come from the next beacon on, and the summary takes
  // in what was received so far.
  limit_notices_->Restart(table, BeaconCount() + 1);
  live_summary_.emplace(table);
  live_summarised_ = 0;
  FollowLiveLimits();
}

void MainWindow::FollowLiveLimits() {
  limit_notices_->Follow(Store());
  if (!live_summary_) return;
  for (; live_summarised_ < BeaconCount(); ++live_summarised_)
    live_summary_->Add(live_summarised_ + 1, *Store().Frame(live_summarised_ + 1));
  if (limits_window_) RefreshLimitsWindow();
}

void MainWindow::ShowLiveStatus(const QString& text) {
  live_status_ = text;
  const std::vector<LimitNotice>& pending = limit_notices_->Pending();
  if (pending.empty()) return status_line_->setText(text);
  // The notices first: the line keeps its start when cut.
  const LimitNotice& newest = pending.back();
  status_line_->setText(QStringLiteral("%1 limit notice%2 to acknowledge, newest channel %3 %4 at beacon #%5 "
                                       "(Limits > Limits Window); %6")
                            .arg(pending.size())
                            .arg(pending.size() == 1 ? QString() : QStringLiteral("s"))
                            .arg(newest.channel)
                            .arg(QLatin1String(LimitStateName(newest.verdict.state)))
                            .arg(newest.beacon)
                            .arg(text));
}

}  // namespace qib2::ui
