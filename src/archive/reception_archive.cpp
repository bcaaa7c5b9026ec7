#include "archive/reception_archive.h"

#include <utility>

#include "archive/archive_sink.h"

namespace qib2 {

ReceptionArchive::Opened ReceptionArchive::Open(const ArchiveLocation& location, const QString& source, const QString& station) {
  Archive::Opened opened = Archive::Open(location, Archive::Access::kWrite);
  if (!opened.archive) return {nullptr, opened.error};
  std::unique_ptr<ReceptionArchive> reception(
      new ReceptionArchive(std::move(opened.archive), {.path = source, .size = 0, .content_hash = {}, .station = station}));
  // The row now, so that it tells when the reception started; when it cannot be written yet, the
  // reception is not held up for it.
  if (!reception->MakeRow()) {
    reception->failing_ = true;
    reception->timer_.start(reception->retry_interval_);
  }
  return {std::move(reception), {}};
}

ReceptionArchive::ReceptionArchive(std::unique_ptr<Archive> archive, CaptureEntry entry)
    : archive_(std::move(archive)), entry_(std::move(entry)) {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] { StoreHeld(); });
}

ReceptionArchive::~ReceptionArchive() = default;

bool ReceptionArchive::MakeRow() {
  last_try_ = std::chrono::steady_clock::now();
  const CaptureStart start = StartCapture(*archive_, entry_);
  if (!start.error.isEmpty()) {
    problem_ = start.error;
    return false;
  }
  capture_id_ = start.id;
  return true;
}

void ReceptionArchive::Add(std::int64_t number, const BeaconFrame& frame) { AddReceived(number, frame, std::nullopt); }

void ReceptionArchive::AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) {
  if (held_.empty()) first_held_ = number;
  held_.push_back({number, frame, received});
  const auto since = std::chrono::steady_clock::now() - last_try_;
  const std::chrono::milliseconds wait = failing_ ? retry_interval_ : kStoreInterval;
  // A burst is stored a batch at a time, as an import stores a capture.
  if (since >= wait || (!failing_ && held_.size() >= kArchiveBatch)) {
    StoreHeld();
  } else if (!timer_.isActive()) {
    timer_.start(std::chrono::ceil<std::chrono::milliseconds>(wait - since));
  }
}

bool ReceptionArchive::StoreHeld() {
  timer_.stop();
  if (capture_id_ == 0 && !MakeRow()) {
    Fail(problem_);
    return false;
  }
  last_try_ = std::chrono::steady_clock::now();
  const auto stored = static_cast<std::int64_t>(held_.size());
  if (!held_.empty()) {
    // A sink of its own for each store: one that failed has rolled back and takes nothing more,
    // while the beacons it was given are still here.
    ArchiveSink sink(*archive_, capture_id_, held_.size());
    for (const Heard& heard : held_) sink.AddReceived(heard.number, heard.frame, heard.received);
    if (!sink.Flush()) {
      Fail(sink.Error());
      return false;
    }
    new_beacons_ += sink.NewBeacons();
    repeats_ += sink.Repeats();
    held_.clear();
  }
  if (failing_) {
    failing_ = false;
    problem_.clear();
    recovered_ = stored;
    Notify(events_.recovered);
  }
  return true;
}

void ReceptionArchive::Fail(const QString& problem) {
  const bool news = !failing_ || problem != problem_;
  failing_ = true;
  problem_ = problem;
  timer_.start(retry_interval_);
  if (news) Notify(events_.failed);
}

bool ReceptionArchive::Finish() {
  // The caller says how it ended.
  events_ = {};
  if (!StoreHeld()) {
    timer_.stop();
    return false;
  }
  QString error;
  if (!FinishCapture(*archive_, capture_id_, new_beacons_ + repeats_, error)) {
    problem_ = error;
    return false;
  }
  return true;
}

}  // namespace qib2
