// MainWindow's side of sharing beacons with telemetry servers: Tools > Sharing..., File > Share
// Beacons..., the sharing field of the status row, and the reception time of the beacon shown.

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "ui/main_window.h"
#include "ui/share_confirm.h"
#include "ui/sharing.h"
#include "ui/sharing_dialog.h"
#include "ui/window_style.h"

namespace qib2::ui {
namespace {

// Shown where the beacon on screen has no reception time: a blank box could be taken for one
// still to come.
const QString kNoReceptionTime = QStringLiteral("\u2014");

QString OutcomeText(const QString& source, const ShareOutcome& outcome, std::int64_t beacons) {
  if (!outcome.error.isEmpty()) return source + QStringLiteral(": nothing shared, the share queue failed: ") + outcome.error;
  if (outcome.undated == beacons) {
    return source + QStringLiteral(
                        ": nothing shared: none of its %1 beacons has a reception time "
                        "(no timestamp frame before them)")
                        .arg(beacons);
  }
  QString text = source + QStringLiteral(": %1 queued to share").arg(outcome.queued);
  if (outcome.already_queued > 0) text += QStringLiteral(", %1 queued before").arg(outcome.already_queued);
  if (outcome.undated > 0) {
    QStringList numbers;
    for (const std::int64_t n : outcome.undated_numbers) numbers << QString::number(n);
    if (outcome.undated > numbers.size()) numbers << QStringLiteral("...");
    text += QStringLiteral("; %1 without a reception time, not shared (beacon %2)")
                .arg(outcome.undated)
                .arg(numbers.join(QStringLiteral(", ")));
  }
  return text;
}

}  // namespace

void MainWindow::BuildSharingControls() {
  // Between the FCPU box's last row and its date-time box, which it belongs beside.
  auto* caption = new QLabel(QStringLiteral("Received:"), fcpu_box_);
  caption->setObjectName(QStringLiteral("ReceptionTimeCaption"));
  caption->setGeometry(8, 220, 60, 17);
  caption->setFont(UiFont());
  reception_time_ = new QLineEdit(fcpu_box_);
  reception_time_->setObjectName(QStringLiteral("ReceptionTime"));
  reception_time_->setGeometry(72, 219, 177, 19);
  reception_time_->setReadOnly(true);
  reception_time_->setFocusPolicy(Qt::NoFocus);
  reception_time_->setAccessibleName(QStringLiteral("Received"));
  reception_time_->setFont(UiFont());
  reception_time_->setToolTip(
      QStringLiteral("When the beacon was received (UTC), from the timestamp frame before it in the capture"));
  caption->setBuddy(reception_time_);

  connect(&session_->Share(), &Sharing::Changed, this, &MainWindow::ShowSharingGlance);
  session_->Share().Load();
}

void MainWindow::UseSharingFiles(const QString& settings_path, const QString& queue_path) {
  session_->Share().SetPaths(settings_path, queue_path);
  session_->Share().Load();
}

void MainWindow::ShowReceptionTime(std::int64_t n) {
  if (!reception_time_) return;
  if (n < 1 || n > BeaconCount()) {
    reception_time_->clear();
    return;
  }
  const std::optional<ReceptionTime> received = Store().Received(n);
  reception_time_->setText(received ? ReceptionTimeText(*received) : kNoReceptionTime);
  reception_time_->setCursorPosition(0);
}

void MainWindow::ShowSharingGlance() {
  const SharingGlance glance = session_->Share().Glance();
  share_status_->setVisible(glance.shown);
  share_status_->setText(glance.text);
  share_status_->setToolTip(glance.tip);
  share_status_->setCursorPosition(0);
  SetReadOut(read_out_->text());
}

void MainWindow::MenuSharing() {
  Sharing& share = session_->Share();
  SharingDialog dialog(
      share.Settings(), [&share](const ShareSettings& settings, QString& error) { return share.Save(settings, error); }, this);
  const auto refresh = [&dialog, &share] { dialog.ShowResults(share.Results(), share.Sent()); };
  refresh();
  // The counts and answers follow the sender while the dialog is open.
  connect(&share, &Sharing::Changed, &dialog, refresh);
  dialog.exec();
}

void MainWindow::MenuFileShare() {
  if (session_->IsBusy()) return;
  Sharing& share = session_->Share();
  const ShareSettings& settings = share.Settings();
  if (!settings.CanSend()) {
    QStringList why;
    if (!share.LoadError().isEmpty())
      why << QStringLiteral("the sharing settings could not be read (") + share.LoadError() + u')';
    if (!settings.enabled) why << QStringLiteral("sharing is switched off");
    why << settings.Missing();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Cannot Share"),
                    QStringLiteral("Nothing was shared: %1.").arg(why.join(QStringLiteral("; "))), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("ShareRefused"));
    box.setTextFormat(Qt::PlainText);
    QPushButton* open = box.addButton(QStringLiteral("&Sharing Settings..."), QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("ShareRefusedSettings"));
    box.addButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == open) MenuSharing();
    return;
  }
  const QString& archive = session_->ArchiveShown();
  const QString source = !archive.isEmpty()            ? archive
                         : CaptureFileName().isEmpty() ? QStringLiteral("The window")
                                                       : QFileInfo(CaptureFileName()).fileName();
  if (BeaconCount() == 0) {
    status_line_->setText(source + QStringLiteral(": no beacon to share"));
    return;
  }
  ShareSummary summary{source, 0, 0, {}};
  for (std::int64_t n = 1; n <= BeaconCount(); ++n) ++(Store().Received(n) ? summary.dated : summary.undated);
  for (const ShareServer& server : settings.servers) summary.servers << server.url.toDisplayString();
  // With nothing to send there is nothing to confirm: the status line says why.
  if (summary.dated > 0 && !ConfirmShare(this, summary)) return;
  // An archive's beacons go with the times this station heard them, which its store does not hold.
  const ShareOutcome outcome = archive.isEmpty() ? share.ShareStore(Store()) : session_->ShareArchiveShown();
  status_line_->setText(OutcomeText(source, outcome, BeaconCount()));
}

}  // namespace qib2::ui
