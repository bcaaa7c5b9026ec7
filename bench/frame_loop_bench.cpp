// The part of a load that sees every byte of the file, over a capture held in memory: the KISS
// deframer with the beacon test, then the loader's Feed handing every beacon to its sinks (none,
// or the window's store with its fresh memory).

#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "beacon/beacon_selection.h"
#include "frames/kiss_deframer.h"
#include "load/capture_loader.h"
#include "store/beacon_store.h"

namespace qib2::bench {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& capture) {
  return {reinterpret_cast<const std::uint8_t*>(capture.data()), capture.size()};
}

void BM_FrameLoopAndBeaconTest(benchmark::State& state) {
  const std::string& capture = Capture(10000);
  const std::span all = Bytes(capture);
  std::int64_t beacons = 0;
  for (auto _ : state) {
    KissDeframer deframer;
    beacons = 0;
    for (std::span rest = all; !rest.empty();) {
      rest = rest.subspan(deframer.Feed(rest));
      if (deframer.FrameFinished() && IsBeacon(deframer.Buffer(), deframer.LastFrame())) ++beacons;
    }
    benchmark::DoNotOptimize(beacons);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(capture.size()));
  state.SetItemsProcessed(state.iterations() * beacons);
  state.counters["beacons"] = static_cast<double>(beacons);
}
BENCHMARK(BM_FrameLoopAndBeaconTest)->Unit(benchmark::kMillisecond);

// Argument 0: no sink (the tally alone); 1: the store, started afresh each time, so every
// iteration pays for its memory as a load does.
void BM_LoaderFeed(benchmark::State& state) {
  const std::int64_t count = state.range(1);
  const std::string& capture = Capture(count);
  const bool to_store = state.range(0) == 1;
  BeaconStore store;
  BeaconSink* const store_sink[] = {&store};
  const CaptureLoader::Sinks sinks = to_store ? CaptureLoader::Sinks(store_sink) : CaptureLoader::Sinks();
  std::int64_t beacons = 0;
  for (auto _ : state) {
    CaptureLoader loader;
    loader.StartLoad();
    store.StartLoad();
    loader.Feed(Bytes(capture), sinks);
    beacons = loader.Tally().beacons;
    benchmark::DoNotOptimize(beacons);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(capture.size()));
  state.SetItemsProcessed(state.iterations() * beacons);
  state.SetLabel(to_store ? "into the store" : "no sink");
}
BENCHMARK(BM_LoaderFeed)->ArgsProduct({{0, 1}, {10000, 1000000}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qib2::bench
