#include "load/capture_loader.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "beacon/beacon_selection.h"
#include "files/csv_writer.h"
#include "files/output_name.h"

namespace qib2 {
namespace {

constexpr qint64 kChunkSize = 1 << 20;

LoadResult Failed(LoadResult result, int number, const QString& description) {
  result.status = LoadStatus::kOpenError;
  result.error = {number, description};
  return result;
}

}  // namespace

void CaptureLoader::StartLoad() {
  deframer_.StartLoad();
  tally_ = {};
  progress_ = {};
  received_.reset();
  pacer_.Restart();
}

void CaptureLoader::ResumeLoad(const LoadPoint& point) {
  StartLoad();
  deframer_.ResumeLoad(point.buffer, point.escape_pending);
  received_ = point.received;
  progress_.bytes_read = point.offset;
}

LoadPoint CaptureLoader::Point() const {
  return {.offset = progress_.bytes_read,
          .buffer = deframer_.Buffer(),
          .escape_pending = deframer_.EscPending(),
          .received = received_};
}

bool CaptureLoader::YieldIfDue(const LoadOptions& options) {
  if (!options.yield) return true;
  return pacer_.YieldIfDue(options.yield_interval, [&] {
    progress_.beacons = tally_.beacons;
    return options.yield(progress_);
  });
}

bool CaptureLoader::Feed(std::span<const std::uint8_t> bytes, Sinks sinks, const LoadOptions& options) {
  const std::int64_t start = progress_.bytes_read;
  std::span<const std::uint8_t> rest = bytes;
  while (!rest.empty()) {
    rest = rest.subspan(deframer_.Feed(rest));
    if (deframer_.FrameFinished()) {
      ++tally_.frames;
      // A timestamp frame dates the one frame right after it, whatever that frame is.
      const std::optional<ReceptionTime> received = std::exchange(received_, std::nullopt);
      switch (ClassifyFrame(deframer_.Buffer(), deframer_.LastFrame())) {
        case FrameKind::kBeacon:
          ++tally_.beacons;
          CopyBeaconFrame(deframer_.Buffer(), beacon_);
          for (BeaconSink* sink : sinks) sink->AddReceived(tally_.beacons, beacon_, received);
          break;
        case FrameKind::kOtherStation: ++tally_.other_stations; break;
        case FrameKind::kCommand9: ++tally_.command9; break;
        case FrameKind::kTooShort: ++tally_.too_short; break;
      }
      received_ = KissTimestamp(deframer_.Buffer(), deframer_.LastFrame());
    }
    // Between frames only: a frame is cut whole before anyone may look at what the sinks hold.
    progress_.bytes_read = start + static_cast<std::int64_t>(bytes.size() - rest.size());
    if (!deframer_.InFrame() && !YieldIfDue(options)) return false;
  }
  return true;
}

FrameTally CaptureLoader::Tally() const {
  FrameTally tally = tally_;
  tally.cut_off_at_end = deframer_.InFrame();
  tally.bytes_outside = deframer_.SkippedBytes();
  return tally;
}

LoadResult CaptureLoader::Read(QIODevice& device, Sinks sinks, const LoadOptions& options) {
  LoadResult result;
  progress_.total_bytes = device.isSequential() ? 0 : device.size();
  // Not zeroed: each read fills what is used, so a small capture touches only its first pages.
  const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(kChunkSize));
  for (;;) {
    const qint64 got = device.read(reinterpret_cast<char*>(chunk.get()), kChunkSize);
    if (got < 0) {
      if (tally_.beacons == 0) {
        result.tally = Tally();
        return Failed(std::move(result), kErrorDeviceIo, QStringLiteral("Device I/O error (%1)").arg(device.errorString()));
      }
      result.read_warning = device.errorString();
      break;
    }
    if (got == 0) break;  // the end of the bytes: a frame still open there is not a beacon
    if (!Feed({chunk.get(), static_cast<std::size_t>(got)}, sinks, options)) {
      result.status = LoadStatus::kStopped;
      break;
    }
  }
  result.tally = Tally();
  result.bytes_read = progress_.bytes_read;
  return result;
}

LoadResult LoadCapture(CaptureLoader& loader, const QString& path, const TextFormats& formats, CaptureLoader::Sinks sinks,
                       const LoadOptions& options) {
  loader.StartLoad();
  const OpenedCapture capture = OpenCapture(path);
  if (!capture.file) return Failed({}, capture.error.number, capture.error.description);

  CsvWriter csv(formats, OutputPath(path, u".csv"), path);
  std::vector<BeaconSink*> all(sinks.begin(), sinks.end());
  all.push_back(&csv);
  LoadResult result = loader.Read(*capture.file, all, options);
  capture.file->close();
  // A stopped load drops its export: the CSV writer leaves no temporary file behind.
  if (result.status != LoadStatus::kDone) return result;

  // The last lines are still being formatted: the window keeps its yield while they are.
  bool stopped = false;
  result.csv = csv.Commit([&] {
    stopped = !loader.YieldIfDue(options);
    return !stopped;
  });
  if (stopped) {
    result.status = LoadStatus::kStopped;
    return result;
  }
  if (!result.csv.written && result.tally.beacons == 0) {
    return Failed(std::move(result), kErrorPathAccess,
                  QStringLiteral("Path/File access error (%1: %2)").arg(result.csv.path, result.csv.error));
  }
  return result;
}

}  // namespace qib2
