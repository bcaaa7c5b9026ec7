// DecodeBeacon: one frame buffer into the 148 channels of a record.

#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "telemetry/decode.h"

namespace qib2::bench {
namespace {

void BM_DecodeBeacon(benchmark::State& state) {
  const std::vector<FrameBuf>& frames = BeaconFrames();
  BeaconRecord record;
  std::size_t i = 0;
  for (auto _ : state) {
    DecodeBeacon(frames[i], record);
    benchmark::DoNotOptimize(record);
    if (++i == frames.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeBeacon);

}  // namespace
}  // namespace qib2::bench
