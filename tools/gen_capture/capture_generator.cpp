#include "gen_capture/capture_generator.h"

#include <span>
#include <stdexcept>
#include <vector>

#include "gen_capture/edge_cases.h"
#include "gen_capture/orbit_model.h"
#include "gen_capture/other_traffic.h"
#include "gen_capture/random_source.h"

namespace qib2::gen {
namespace {

constexpr std::size_t kFlushThreshold = std::size_t{1} << 20;
constexpr std::uint8_t kCommandNine = 9;

// Collects the capture in a large buffer and hands it to the stream in big
// writes: a million beacons would crawl through per-frame stream calls.
class CaptureSink {
 public:
  explicit CaptureSink(std::ostream& out) : out_(out) { buffer_.reserve(kFlushThreshold + 4096); }

  void Frame(std::span<const std::uint8_t> positions) {
    AppendKissFrame(buffer_, positions);
    FlushIfFull();
  }

  void Raw(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    FlushIfFull();
  }

  void Flush() {
    if (!buffer_.empty()) {
      out_.write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(buffer_.size()));
      written_ += static_cast<std::int64_t>(buffer_.size());
      buffer_.clear();
    }
    out_.flush();
    if (!out_) {
      throw std::runtime_error("writing the capture failed");
    }
  }

  std::int64_t BytesWritten() const { return written_; }

 private:
  void FlushIfFull() {
    if (buffer_.size() >= kFlushThreshold) {
      Flush();
    }
  }

  std::ostream& out_;
  std::vector<std::uint8_t> buffer_;
  std::int64_t written_ = 0;
};

void CheckOptions(const GenOptions& options) {
  if (options.beacons < 0) {
    throw std::invalid_argument("the number of beacons must not be negative");
  }
  // Written so that NaN fails too.
  if (!(options.other_fraction >= 0.0 && options.other_fraction < 1.0)) {
    throw std::invalid_argument("the share of other stations' frames must be at least 0 and below 1");
  }
  if (!(options.cmd9_fraction >= 0.0 && options.cmd9_fraction < 1.0)) {
    throw std::invalid_argument("the share of command-9 frames must be at least 0 and below 1");
  }
}

std::int64_t WriteInsert(CaptureSink& sink, const EdgeInsert& insert) {
  sink.Raw(insert.junk);
  for (const auto& frame : insert.frames) {
    sink.Frame(frame);
  }
  return static_cast<std::int64_t>(insert.frames.size());
}

}  // namespace

GenStats GenerateCapture(const GenOptions& options, std::ostream& out) {
  CheckOptions(options);
  CaptureSink sink(out);
  OrbitModel orbit(options.seed);
  OtherTraffic traffic(options.seed);
  RandomSource mix(options.seed, 3);
  const std::vector<ScheduledEdge> schedule =
      options.edge_cases ? MakeEdgeSchedule(options.beacons) : std::vector<ScheduledEdge>{};
  auto next_edge = schedule.begin();

  GenStats stats;
  if (!schedule.empty()) {
    stats.edge_frames += WriteInsert(sink, MakeLeadingJunk(MakeBeaconPositions(NominalBeaconFields())));
  }

  while (stats.beacons < options.beacons) {
    if (mix.Chance(options.other_fraction)) {
      sink.Frame(traffic.NextFramePositions());
      ++stats.other_frames;
      continue;
    }
    BeaconFields fields = orbit.NextFrame();
    if (mix.Chance(options.cmd9_fraction)) {
      FrameAddress address = BeaconAddress();
      address.kiss_command = kCommandNine;
      sink.Frame(MakeBeaconPositions(fields, address));
      ++stats.cmd9_frames;
      continue;
    }

    ++stats.beacons;
    const auto due = [&] { return next_edge != schedule.end() && next_edge->after_beacon == stats.beacons; };
    std::vector<EdgeCase> frame_edges;
    for (; due(); ++next_edge) {
      if (ChangesBeaconValues(next_edge->edge)) {
        ApplyValueEdge(next_edge->edge, fields);
      } else {
        frame_edges.push_back(next_edge->edge);
      }
    }
    const BeaconPositions beacon = MakeBeaconPositions(fields);
    sink.Frame(beacon);
    for (const EdgeCase edge : frame_edges) {
      stats.edge_frames += WriteInsert(sink, MakeFrameEdge(edge, beacon));
    }
  }

  sink.Flush();
  stats.bytes = sink.BytesWritten();
  return stats;
}

}  // namespace qib2::gen
