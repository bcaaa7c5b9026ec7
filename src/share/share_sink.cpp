#include "share/share_sink.h"

namespace qib2 {
namespace {

// Enough numbers to find the beacons in the capture, not a list as long as the capture.
constexpr qsizetype kUndatedNumbersKept = 10;
// Beacons staged in one row: a sender queues a row's beacons at once, which takes a few
// milliseconds for this many.
constexpr qsizetype kStagedRowBeacons = 512;

}  // namespace

QByteArray BeaconAx25Frame(const BeaconFrame& frame) {
  return QByteArray(reinterpret_cast<const char*>(frame.data() + 1), static_cast<qsizetype>(frame.size() - 1));
}

ShareSink::ShareSink(ShareQueue& queue, const ShareSettings& settings) : queue_(queue) {
  station_.callsign = settings.callsign;
  station_.location = settings.location.value_or(StationLocation{});
  station_.norad_id = settings.norad_id.value_or(0);
  for (const ShareServer& server : settings.servers) servers_ << server.url.toString();
}

void ShareSink::Add(std::int64_t number, const BeaconFrame& frame) { AddReceived(number, frame, std::nullopt); }

void ShareSink::AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) {
  if (!received) {
    ++undated_;
    if (undated_numbers_.size() < kUndatedNumbersKept) undated_numbers_ << number;
    return;
  }
  if (!error_.isEmpty()) return;
  if (staging_) {
    staged_.Add(reinterpret_cast<const char*>(frame.data() + 1), static_cast<qsizetype>(frame.size() - 1), *received);
    queued_ += servers_.size();
    if (staged_.Count() >= kStagedRowBeacons) Flush();
    return;
  }
  const std::optional<int> added = queue_.Enqueue(BeaconAx25Frame(frame), *received, station_, servers_);
  if (!added) {
    error_ = queue_.LastError();
    return;
  }
  queued_ += *added;
  if (*added == 0) ++already_;
}

bool ShareSink::Flush() {
  if (!error_.isEmpty()) return false;
  if (queue_.Stage(staged_, station_, servers_)) {
    staged_.Clear();
    return true;
  }
  error_ = queue_.LastError();
  return false;
}

bool ShareSink::StageRange(const StagedRange& range) {
  if (!error_.isEmpty()) return false;
  if (!queue_.StageRange(range, station_, servers_)) {
    error_ = queue_.LastError();
    return false;
  }
  queued_ += range.beacons * servers_.size();
  return true;
}

QueuedInOneCommit QueueInOneCommit(ShareQueue& queue, ShareSink& sink, const std::function<QString(ShareSink&)>& feed) {
  QueuedInOneCommit result;
  // A beacon a live reception staged but no sender has queued yet is queued already: it must
  // count so, however far the sending had got when the reception ended.
  if (!queue.QueueAllStaged() || !queue.BeginBatch()) {
    result.queue_error = queue.LastError();
    return result;
  }
  result.read_error = feed(sink);
  if (!result.read_error.isEmpty()) {
    queue.RollbackBatch();
  } else if (!sink.Error().isEmpty() || !queue.CommitBatch()) {
    result.queue_error = sink.Error().isEmpty() ? queue.LastError() : sink.Error();
  }
  return result;
}

}  // namespace qib2
