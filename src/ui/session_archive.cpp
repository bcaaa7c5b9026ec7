// Session with an archive: opening one shows its beacons in FCPU-time order as a load shows a
// capture's; an import adds captures to one.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "archive/archive.h"
#include "archive/archive_location.h"
#include "archive/archive_receptions.h"
#include "archive/earliest_receptions.h"
#include "load/yield_pacer.h"
#include "ui/sharing.h"
#include "ui/session.h"

namespace qib2::ui {
namespace {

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

}  // namespace

void Session::OpenArchive(const QString& location_text, const SavedView& before) {
  if (OpenBlocked()) return;
  SessionResult result(SessionJob::kArchive, SessionResult::End::kFailed);
  const std::optional<ArchiveLocation> location = Resolve(location_text, result.error);
  if (!location) return Finish(std::move(result));
  Archive::Opened opened = Archive::Open(*location, Archive::Access::kRead);
  if (!opened.archive) {
    result.error = opened.error;
    return Finish(std::move(result));
  }

  BeginLoad();
  emit Started(SessionJob::kArchive);
  const std::int64_t total = opened.archive->LastBeaconId();
  YieldPacer pacer;
  result.read = ReadArchiveIntoStore(*opened.archive, store_, [&](std::int64_t beacons) {
    if (previous_store_.BeaconCount() > 0) previous_store_.StartLoad();
    return pacer.YieldIfDue(yield_interval_,
                            [&] { return Yield({.bytes_read = beacons, .total_bytes = total, .beacons = beacons}); });
  });
  // The times the beacons were first received, as a capture's timestamp frames give them.
  if (!Stopping() && result.read.beacons > 0) {
    ReadEarliestReceptions(*opened.archive, result.read.damaged, store_, [&](std::int64_t beacons) {
      return pacer.YieldIfDue(yield_interval_,
                              [&] { return Yield({.bytes_read = total, .total_bytes = total, .beacons = beacons}); });
    });
  }
  if (!Stopping()) QCoreApplication::processEvents();
  SetBusy(false);
  if (Stopping()) {
    result.end = SessionResult::End::kStopped;
    return Finish(std::move(result));
  }

  result.source = opened.archive->Location().Display();
  if (result.read.beacons == 0 && !result.read.error.isEmpty()) {
    PutBackPrevious();
    result.error = result.source + QStringLiteral(": cannot read: ") + result.read.error;
    result.put_back = before;
    return Finish(std::move(result));
  }
  previous_store_.StartLoad();
  archive_shown_ = result.source;
  capture_file_name_ = ReportBase(*location);
  result.end = SessionResult::End::kShown;
  Finish(std::move(result));
}

QString Session::SavedStation() const { return sharing_->Settings().callsign; }

BeaconReceptions Session::ReceptionsOf(std::int64_t n) {
  BeaconReceptions read;
  const BeaconFrame* const frame = store_.Frame(n);
  if (archive_shown_.isEmpty() || !frame) {
    read.error = QStringLiteral("no beacon of an archive on screen");
    return read;
  }
  // The archive on screen may have taken receptions since it was opened: it is asked afresh.
  const std::optional<ArchiveLocation> location = Resolve(archive_shown_, read.error);
  if (!location) return read;
  Archive::Opened opened = Archive::Open(*location, Archive::Access::kRead);
  if (!opened.archive) {
    read.error = opened.error;
    return read;
  }
  return ReadReceptions(*opened.archive, *frame);
}

ShareOutcome Session::ShareArchiveShown() {
  ShareOutcome outcome;
  if (archive_shown_.isEmpty()) {
    outcome.error = QStringLiteral("no archive on screen");
    return outcome;
  }
  const std::optional<ArchiveLocation> location = Resolve(archive_shown_, outcome.error);
  if (!location) return outcome;
  Archive::Opened opened = Archive::Open(*location, Archive::Access::kRead);
  if (!opened.archive) {
    outcome.error = opened.error;
    return outcome;
  }
  return sharing_->ShareArchive(*opened.archive);
}

void Session::ImportCaptures(const QStringList& captures, const ArchiveChoice& choice) {
  if (OpenBlocked() || captures.isEmpty()) return;
  SessionResult result(SessionJob::kImport, SessionResult::End::kFailed);
  const std::optional<ArchiveLocation> location = Resolve(choice.location, result.error);
  if (!location) return Finish(std::move(result));
  {
    // The connection that writes is closed before anyone reads the archive back.
    Archive::Opened opened = Archive::Open(*location, Archive::Access::kWrite);
    if (!opened.archive) {
      result.error = opened.error;
      return Finish(std::move(result));
    }
    result.source = opened.archive->Location().Display();
    SetBusy(true);
    emit Started(SessionJob::kImport);
    ImportWatch watch;
    watch.yield_interval = yield_interval_;
    watch.starting = [this](const QString& path, qsizetype index, qsizetype count) { emit CaptureStarting(path, index, count); };
    watch.yield = [this](const LoadProgress& all) { return Yield(all); };
    result.import = qib2::ImportCaptures(*opened.archive, loader_, captures, formats_, choice.station, watch);
    SetBusy(false);
  }
  // The window is closing: what was read is stored, the rest waits for the next import.
  result.end = closing_ ? SessionResult::End::kClosed : SessionResult::End::kShown;
  Finish(std::move(result));
}

}  // namespace qib2::ui
