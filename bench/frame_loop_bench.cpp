// The frame loop and the beacon test over a capture held in memory: the part of a load that sees
// every byte of the file.

#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "capture/ax25.h"
#include "capture/frame_loop.h"

namespace qib2::bench {
namespace {

void BM_FrameLoopAndBeaconTest(benchmark::State& state) {
  const std::string& capture = Capture(10000);
  const std::span all(reinterpret_cast<const std::uint8_t*>(capture.data()), capture.size());
  std::int64_t beacons = 0;
  for (auto _ : state) {
    FrameLoop loop;
    beacons = 0;
    for (std::span rest = all; !rest.empty();) {
      rest = rest.subspan(loop.Feed(rest));
      if (loop.FrameFinished() && IsBeacon(loop.Buffer(), loop.LastFrame())) ++beacons;
    }
    benchmark::DoNotOptimize(beacons);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(capture.size()));
  state.SetItemsProcessed(state.iterations() * beacons);
  state.counters["beacons"] = static_cast<double>(beacons);
}
BENCHMARK(BM_FrameLoopAndBeaconTest)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qib2::bench
