// The limits summary of a whole load: a million beacons through LimitSummary, the sink a capture's
// load or an archive's read feeds. Arguments: 0 the shipped limits (samples/qib2.limits), 1 every
// value channel with four thresholds and persistence 3, the most a limits file can ask.
// The target is under 1 s for the million, for the summary and for the window's list alike.

#include <benchmark/benchmark.h>

#include <QFile>
#include <string>
#include <vector>

#include "bench_data.h"
#include "beacon/channel_table.h"
#include "beacon/limit_summary.h"
#include "beacon/limits_file.h"
#include "store/limit_scan.h"

namespace qib2::bench {
namespace {

constexpr std::int64_t kBeacons = 1'000'000;

LimitsTable BenchLimits(std::int64_t which) {
  std::string text;
  if (which == 0) {
    QFile file(QStringLiteral(QIB2_SOURCE_DIR "/samples/qib2.limits"));
    if (file.open(QIODevice::ReadOnly)) text = file.readAll().toStdString();
  } else {
    for (int k = kFirstValueChannel; k <= kChannelCount; ++k) text += std::to_string(k) + " -10 0 10 20 3\n";
  }
  return ParseLimits(text).limits;
}

void BM_LimitSummaryOfAMillionBeacons(benchmark::State& state) {
  const std::vector<BeaconFrame>& frames = BeaconFrames();
  const LimitsTable limits = BenchLimits(state.range(0));
  if (limits.empty()) {
    state.SkipWithError("no limits");
    return;
  }
  std::size_t channels_out = 0;
  for (auto _ : state) {
    LimitSummary summary(limits);
    std::size_t i = 0;
    for (std::int64_t n = 1; n <= kBeacons; ++n) {
      summary.Add(n, frames[i]);
      if (++i == frames.size()) i = 0;
    }
    channels_out = summary.Violations().size();
    benchmark::DoNotOptimize(channels_out);
  }
  state.SetItemsProcessed(state.iterations() * kBeacons);
  state.SetLabel(std::to_string(limits.size()) + " channels with limits, " + std::to_string(channels_out) + " out");
}
BENCHMARK(BM_LimitSummaryOfAMillionBeacons)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(2);

// The Limits window's whole-load list: the same million beacons, from the window's store, with
// the channels split among the cores (ScanLimits).
void BM_WindowLimitsListOfAMillionBeacons(benchmark::State& state) {
  const std::vector<BeaconFrame>& frames = BeaconFrames();
  const LimitsTable limits = BenchLimits(state.range(0));
  if (limits.empty()) {
    state.SkipWithError("no limits");
    return;
  }
  BeaconStore store;
  std::size_t i = 0;
  for (std::int64_t n = 1; n <= kBeacons; ++n) {
    store.Add(n, frames[i]);
    if (++i == frames.size()) i = 0;
  }
  std::size_t channels_out = 0;
  for (auto _ : state) {
    channels_out = ScanLimits(store, limits).size();
    benchmark::DoNotOptimize(channels_out);
  }
  state.SetItemsProcessed(state.iterations() * kBeacons);
  state.SetLabel(std::to_string(limits.size()) + " channels with limits, " + std::to_string(channels_out) + " out");
}
BENCHMARK(BM_WindowLimitsListOfAMillionBeacons)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
}  // namespace qib2::bench
