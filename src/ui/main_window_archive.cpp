// MainWindow with an archive: File > Open Archive... shows every beacon of an archive in FCPU-time
// order, as a load shows a capture's; File > Import Captures... adds captures to an archive with
// progress, sums up what they brought and then shows the archive; File > Receptions... lists who
// heard the beacon on screen. The session does the work.

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScrollBar>
#include <algorithm>

#include "archive/archive_integrity.h"
#include "archive/archive_location.h"
#include "beacon/decode.h"
#include "ui/import_summary.h"
#include "ui/main_window.h"
#include "ui/receptions_dialog.h"
#include "ui/recent_captures.h"

namespace qib2::ui {
namespace {

constexpr int kProgressSteps = 1000;

// The archives used last, as the dialog offers them: an entry that is no usable address (a hand-
// edited settings file may hold one with a password) is never shown.
QStringList UsableArchives(const QStringList& recent) {
  QStringList usable;
  for (const QString& entry : recent) {
    if (ParseArchiveLocation(entry).location) usable << entry;
  }
  return usable;
}

// The station typed at the last import: offered when no callsign is saved with the sharing
// settings, which are the station's own word for itself.
const QString kStationKey = QStringLiteral("archiveStation");

QString JobTitle(SessionJob job) {
  return job == SessionJob::kImport ? QStringLiteral("Import Captures") : QStringLiteral("Open Archive");
}

}  // namespace

QStringList ChooseCapturesToImport(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("ImportDialog"));
  dialog.setWindowTitle(QStringLiteral("Import Captures"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(kOpenFilters);
  dialog.selectNameFilter(kOpenFilters.front());
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

void MainWindow::SetOpenActionsEnabled(bool enabled) {
  open_action_->setEnabled(enabled);
  open_archive_action_->setEnabled(enabled);
  import_action_->setEnabled(enabled);
  UpdateReceptionsAction();
}

void MainWindow::UpdateReceptionsAction() {
  receptions_action_->setEnabled(!OpenBlocked() && !session_->ArchiveShown().isEmpty() && BeaconCount() > 0);
}

void MainWindow::MenuFileReceptions() {
  UpdateReceptionsAction();
  if (!receptions_action_->isEnabled()) return;
  const std::int64_t n = record_scroll_->value();
  BeaconReceptions read = session_->ReceptionsOf(n);
  if (!read.error.isEmpty()) {
    ShowArchiveError(QStringLiteral("Receptions"), read.error);
    return;
  }
  const qsizetype count = static_cast<qsizetype>(read.receptions.size());
  const QString heading =
      QStringLiteral("Beacon %1 (%2): %3 in %4")
          .arg(QString::number(n), QString::fromStdString(session_->Formats().DateTimeText(DecodeFcpuTime(*Store().Frame(n)))),
               count == 1 ? QStringLiteral("1 reception") : QStringLiteral("%1 receptions").arg(count), session_->ArchiveShown());
  ShowReceptionsDialog(this, heading, std::move(read.receptions));
}

void MainWindow::ShowArchiveError(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("ArchiveError"));
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void MainWindow::MenuFileOpenArchive() {
  if (OpenBlocked() || !choose_archive_) return;
  const ArchiveChoice choice =
      choose_archive_(this, ArchiveDialog::Purpose::kOpen, UsableArchives(recent_archives_->Paths()), {});
  if (!choice.location.isEmpty()) OpenArchive(choice.location);
}

void MainWindow::OpenArchive(const QString& location) {
  if (OpenBlocked()) return;
  session_->OpenArchive(location, SaveView());
}

void MainWindow::ArchiveOpened(const SessionResult& result) {
  const QString title = JobTitle(result.job);
  if (result.end == SessionResult::End::kFailed) {
    if (result.put_back) RestoreView(*result.put_back);
    ShowArchiveError(title, result.error);
    return;
  }
  const QString& name = result.source;
  const ArchiveRead& read = result.read;
  recent_archives_->Add(name);
  status_line_->setToolTip(QStringLiteral("Archive of %1 beacons").arg(BeaconCount()));
  const QString damaged = read.damaged.empty() ? QString() : DamagedBeaconsText(read.damaged) + QStringLiteral(": not shown");
  if (!read.error.isEmpty()) {
    status_line_->setText(name + QStringLiteral(" read only in part: ") + read.error);
  } else if (!damaged.isEmpty()) {
    status_line_->setText(name + QStringLiteral(": ") + damaged);
  } else if (BeaconCount() == 0) {
    status_line_->setText(name + QStringLiteral(": no QIB-2 beacon in this archive yet"));
  } else {
    status_line_->setText(name);
  }
  StandOnFirstBeacon();
  if (!damaged.isEmpty()) {
    // The whole beacons are on screen; the damaged ones are named so that they can be found.
    QMessageBox box(QMessageBox::Warning, title,
                    QStringLiteral("%1: %2. The other %3 beacons are shown.").arg(name, damaged, QString::number(BeaconCount())),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ArchiveDamage"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
}

void MainWindow::MenuFileImport() {
  if (OpenBlocked() || !choose_captures_ || !choose_archive_) return;
  const QStringList captures = choose_captures_(this);
  if (captures.isEmpty()) return;
  // The archive on screen is the likeliest one to add to.
  QStringList recent = UsableArchives(recent_archives_->Paths());
  if (const QString& shown = session_->ArchiveShown(); !shown.isEmpty()) {
    recent.removeAll(shown);
    recent.prepend(shown);
  }
  const QString saved = session_->SavedStation();
  const ArchiveChoice choice = choose_archive_(this, ArchiveDialog::Purpose::kImport, recent,
                                               saved.isEmpty() ? settings_->value(kStationKey).toString() : saved);
  if (choice.location.isEmpty()) return;
  settings_->setValue(kStationKey, choice.station);
  ImportCaptures(captures, choice);
}

void MainWindow::ImportCaptures(const QStringList& captures, const ArchiveChoice& choice) {
  if (OpenBlocked() || captures.isEmpty()) return;
  session_->ImportCaptures(captures, choice);
}

void MainWindow::StartImportProgress() {
  // Made once the archive is open, so that the time it takes to connect does not count towards
  // the dialog's minimum duration.
  import_progress_ = std::make_unique<QProgressDialog>(QString(), QStringLiteral("Stop"), 0, kProgressSteps, this);
  QProgressDialog& progress = *import_progress_;
  progress.setObjectName(QStringLiteral("ImportProgress"));
  progress.setWindowTitle(JobTitle(SessionJob::kImport));
  progress.setWindowModality(Qt::WindowModal);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setMinimumDuration(1000);
  connect(&progress, &QProgressDialog::canceled, session_.get(), &Session::Stop);
  connect(
      session_.get(), &Session::CaptureStarting, &progress, [&progress](const QString& path, qsizetype index, qsizetype count) {
        progress.setLabelText(
            QStringLiteral("%1 (%2 of %3)").arg(QFileInfo(path).fileName(), QString::number(index + 1), QString::number(count)));
      });
}

void MainWindow::ShowImportProgress(const LoadProgress& all) {
  if (all.total_bytes <= 0) return;
  const double share = static_cast<double>(all.bytes_read) / static_cast<double>(all.total_bytes);
  import_progress_->setValue(static_cast<int>(std::min(share, 1.0) * kProgressSteps));
}

void MainWindow::CapturesImported(const SessionResult& result) {
  const QString title = JobTitle(result.job);
  if (result.end == SessionResult::End::kFailed) {
    ShowArchiveError(title, result.error);
    return;
  }
  const QString& name = result.source;
  recent_archives_->Add(name);
  const ImportSummary summary = SummarizeImport(name, result.import.captures, result.import.chosen);
  QMessageBox box(summary.clean ? QMessageBox::Information : QMessageBox::Warning, title,
                  summary.text + QStringLiteral("\n\n") + summary.details, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("ImportSummary"));
  // Paths are shown as they are, even when they look like markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
  OpenArchive(name);
}

}  // namespace qib2::ui
