// MainWindow with an archive: File > Open Archive... shows every beacon of an archive in FCPU-time
// order, as a load shows a capture's; File > Import Captures... adds captures to an archive with
// progress, sums up what they brought and then shows the archive.

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>
#include <QStandardPaths>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_export.h"
#include "archive/archive_import.h"
#include "archive/archive_integrity.h"
#include "archive/archive_store.h"
#include "ui/channel_grid.h"
#include "ui/main_window.h"
#include "ui/import_summary.h"
#include "ui/load_indicator.h"
#include "ui/recent_captures.h"

namespace qib2::ui {
namespace {

const QString kStationKey = QStringLiteral("archiveStation");
constexpr int kProgressSteps = 1000;

// Where Write TLM File writes for an archive: beside a SQLite file, as beside a capture; a
// PostgreSQL archive has no folder of its own, so its report goes to the user's documents.
QString ReportBase(const ArchiveLocation& location) {
  if (!location.IsPostgres()) return location.path;
  return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
      .filePath(QFileInfo(location.database).fileName());
}

// A SQLite archive is named by its whole path, so the recent list and the report do not depend on
// the folder the program was started in.
std::optional<ArchiveLocation> Resolve(const QString& text, QString& error) {
  const ParsedArchiveLocation parsed = ParseArchiveLocation(text);
  if (!parsed.location) {
    // Not repeated: the address may hold the very password it is refused for.
    error = parsed.error;
    return std::nullopt;
  }
  ArchiveLocation location = *parsed.location;
  if (!location.IsPostgres()) location.path = QFileInfo(location.path).absoluteFilePath();
  return location;
}

// The archives used last, as the dialog offers them: an entry that is no usable address (a hand-
// edited settings file may hold one with a password) is never shown.
QStringList UsableArchives(const QStringList& recent) {
  QStringList usable;
  for (const QString& entry : recent) {
    if (ParseArchiveLocation(entry).location) usable << entry;
  }
  return usable;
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
}

void MainWindow::ShowArchiveError(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("ArchiveError"));
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void MainWindow::MenuFileOpenArchive() {
  if (OpenBlocked() || !choose_archive_) return;
  const ArchiveChoice choice = choose_archive_(this, ArchiveDialog::Purpose::kOpen, UsableArchives(recent_archives_->Paths()), {});
  if (!choice.location.isEmpty()) OpenArchive(choice.location);
}

void MainWindow::OpenArchive(const QString& location_text) {
  if (OpenBlocked()) return;
  const QString title = QStringLiteral("Open Archive");
  QString error;
  const std::optional<ArchiveLocation> location = Resolve(location_text, error);
  if (!location) {
    ShowArchiveError(title, error);
    return;
  }
  Archive::Opened opened = Archive::Open(*location, Archive::Access::kRead);
  if (!opened.archive) {
    ShowArchiveError(title, opened.error);
    return;
  }

  const ViewState before = SaveView();
  BeginLoad();
  ArchiveRead read;
  {
    LoadIndicator indicator(load_progress_, progress_delay_);
    const std::int64_t total = opened.archive->LastBeaconId();
    auto last_yield = std::chrono::steady_clock::now();
    read = ReadArchiveIntoStore(*opened.archive, store_, [&](std::int64_t beacons) {
      if (previous_store_.BeaconCount() > 0) previous_store_.StartLoad();
      const auto now = std::chrono::steady_clock::now();
      if (now - last_yield < yield_interval_) return true;
      indicator.Update({.bytes_read = beacons, .total_bytes = total, .beacons = beacons});
      QCoreApplication::processEvents();
      last_yield = std::chrono::steady_clock::now();
      return !stop_requested_;
    });
    if (!stop_requested_) QCoreApplication::processEvents();
  }
  EndBusy();
  // The window is closing.
  if (stop_requested_) return;

  const QString name = opened.archive->Location().Display();
  if (read.beacons == 0 && !read.error.isEmpty()) {
    PutBackPrevious(before);
    ShowArchiveError(title, name + QStringLiteral(": cannot read: ") + read.error);
    return;
  }
  previous_store_.StartLoad();
  archive_shown_ = name;
  recent_archives_->Add(name);
  capture_file_name_ = ReportBase(*location);
  status_line_->setToolTip(QStringLiteral("Archive of %1 beacons").arg(store_.BeaconCount()));
  const QString damaged = read.damaged.empty() ? QString() : DamagedBeaconsText(read.damaged) + QStringLiteral(": not shown");
  if (!read.error.isEmpty()) {
    status_line_->setText(name + QStringLiteral(" read only in part: ") + read.error);
  } else if (!damaged.isEmpty()) {
    status_line_->setText(name + QStringLiteral(": ") + damaged);
  } else if (store_.BeaconCount() == 0) {
    status_line_->setText(name + QStringLiteral(": no QIB-2 beacon in this archive yet"));
  } else {
    status_line_->setText(name);
  }
  StandOnFirstBeacon();
  if (!damaged.isEmpty()) {
    // The whole beacons are on screen; the damaged ones are named so that they can be found.
    QMessageBox box(QMessageBox::Warning, title,
                    QStringLiteral("%1: %2. The other %3 beacons are shown.").arg(name, damaged).arg(store_.BeaconCount()),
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
  if (!archive_shown_.isEmpty()) {
    recent.removeAll(archive_shown_);
    recent.prepend(archive_shown_);
  }
  const ArchiveChoice choice =
      choose_archive_(this, ArchiveDialog::Purpose::kImport, recent, settings_->value(kStationKey).toString());
  if (choice.location.isEmpty()) return;
  settings_->setValue(kStationKey, choice.station);
  ImportCaptures(captures, choice);
}

void MainWindow::ImportCaptures(const QStringList& captures, const ArchiveChoice& choice) {
  if (OpenBlocked() || captures.isEmpty()) return;
  const QString title = QStringLiteral("Import Captures");
  QString error;
  const std::optional<ArchiveLocation> location = Resolve(choice.location, error);
  if (!location) {
    ShowArchiveError(title, error);
    return;
  }

  QString name;
  std::vector<ImportedCapture> imported;
  {
    // The connection that writes is closed before the archive is read back below.
    Archive::Opened opened = Archive::Open(*location, Archive::Access::kWrite);
    if (!opened.archive) {
      ShowArchiveError(title, opened.error);
      return;
    }
    name = opened.archive->Location().Display();
    StartBusy();

    std::int64_t total_bytes = 0;
    for (const QString& capture : captures) total_bytes += QFileInfo(capture).size();
    QProgressDialog progress(QString(), QStringLiteral("Stop"), 0, kProgressSteps, this);
    progress.setObjectName(QStringLiteral("ImportProgress"));
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(1000);
    bool cancelled = false;
    connect(&progress, &QProgressDialog::canceled, this, [&cancelled] { cancelled = true; });

    std::int64_t bytes_before = 0;
    for (qsizetype i = 0; i < captures.size() && !cancelled && !stop_requested_; ++i) {
      const QString& capture = captures[i];
      progress.setLabelText(
          QStringLiteral("%1 (%2 of %3)").arg(QFileInfo(capture).fileName()).arg(i + 1).arg(captures.size()));
      LoadOptions options;
      options.yield_interval = yield_interval_;
      options.yield = [&](const LoadProgress& at) {
        if (total_bytes > 0) {
          const double share = static_cast<double>(bytes_before + at.bytes_read) / static_cast<double>(total_bytes);
          progress.setValue(static_cast<int>(std::min(share, 1.0) * kProgressSteps));
        }
        QCoreApplication::processEvents();
        return !cancelled && !stop_requested_;
      };
      imported.push_back({capture, ImportCapture(*opened.archive, loader_, capture, formats_, choice.station, {}, options)});
      bytes_before += QFileInfo(capture).size();
    }
    progress.close();
    EndBusy();
  }
  // The window is closing: what was read is stored, the rest waits for the next import.
  if (stop_requested_) return;

  recent_archives_->Add(name);
  const ImportSummary summary = SummarizeImport(name, imported, captures.size());
  QMessageBox box(summary.clean ? QMessageBox::Information : QMessageBox::Warning, title,
                  summary.text + QStringLiteral("\n\n") + summary.details, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("ImportSummary"));
  // Paths are shown as they are, even when they look like markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
  OpenArchive(name);
}

}  // namespace qib2::ui
