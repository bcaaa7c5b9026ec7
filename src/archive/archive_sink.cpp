#include "archive/archive_sink.h"

#include <QDateTime>
#include <utility>

#include "archive/archive_backend.h"

namespace qib2 {

ArchiveSink::ArchiveSink(Archive& archive, std::int64_t capture_id, std::size_t batch)
    : archive_(archive), capture_id_(capture_id), batch_(batch < 1 ? 1 : batch) {
  held_.frames.reserve(batch_);
  held_.marks.reserve(batch_);
}

ArchiveSink::~ArchiveSink() {
  if (!writer_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // The batch being written is stored before the thread ends: the connection goes after the sink.
  writer_.join();
}

void ArchiveSink::Add(std::int64_t number, const BeaconFrame& frame) { AddReceived(number, frame, std::nullopt); }

void ArchiveSink::AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) {
  if (Failed()) return;
  held_.frames.push_back(frame);
  held_.marks.push_back({number, received ? std::optional<std::int64_t>(received->time_since_epoch().count()) : std::nullopt});
  const bool due = interval_.count() > 0 && std::chrono::steady_clock::now() - last_store_ >= interval_;
  if (held_.frames.size() >= batch_ || due) Store(false);
}

bool ArchiveSink::Flush() {
  if (!held_.frames.empty() && !Failed()) Store(true);
  WaitForWriter();
  return !Failed();
}

std::int64_t ArchiveSink::NewBeacons() const {
  const std::lock_guard lock(mutex_);
  return new_beacons_;
}

std::int64_t ArchiveSink::Repeats() const {
  const std::lock_guard lock(mutex_);
  return repeats_;
}

QString ArchiveSink::Error() const {
  const std::lock_guard lock(mutex_);
  return error_;
}

bool ArchiveSink::Failed() const {
  const std::lock_guard lock(mutex_);
  return !error_.isEmpty();
}

bool ArchiveSink::Prepare() {
  if (prepared_) return insert_ != nullptr;
  prepared_ = true;
  QString error;
  insert_ = archive_.Backend().NewInsert(archive_, error);
  if (!insert_) {
    const std::lock_guard lock(mutex_);
    error_ = error;
  }
  return insert_ != nullptr;
}

void ArchiveSink::Store(bool last) {
  last_store_ = std::chrono::steady_clock::now();
  if (!Prepare()) return;
  // The last batch of a load, and every one of a backend whose connection keeps to its thread,
  // is stored here and now: a thread is started only for a load that fills more than one batch.
  if (!insert_->OnAnyThread() || (last && !writer_.joinable())) {
    WaitForWriter();
    if (StoreNow(held_)) {
      held_.frames.clear();
      held_.marks.clear();
    }
    return;
  }
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !writing_; });
    if (!error_.isEmpty()) return;
    writing_ = std::move(held_);
  }
  changed_.notify_all();
  if (!writer_.joinable()) writer_ = std::thread([this] { Write(); });
  held_ = Batch{};
  held_.frames.reserve(batch_);
  held_.marks.reserve(batch_);
}

bool ArchiveSink::StoreNow(Batch& batch) {
  QString error;
  const std::int64_t added =
      insert_->StoreBatch(archive_, batch.frames, batch.marks, capture_id_, QDateTime::currentSecsSinceEpoch(), error);
  const std::lock_guard lock(mutex_);
  if (added < 0) {
    error_ = error;
    return false;
  }
  new_beacons_ += added;
  repeats_ += static_cast<std::int64_t>(batch.frames.size()) - added;
  return true;
}

void ArchiveSink::Write() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return writing_ || stop_; });
    if (!writing_) return;
    lock.unlock();
    StoreNow(*writing_);
    lock.lock();
    writing_.reset();
    changed_.notify_all();
  }
}

void ArchiveSink::WaitForWriter() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !writing_; });
}

}  // namespace qib2
