// PlotChannel's preparation: the points of one channel over every beacon of the store, decoded
// from the stored bytes by the channel's own decoder and thinned to the plot's pixel columns,
// exactly as the chart does before it draws them.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "bench_data.h"
#include "beacon/decode.h"
#include "store/beacon_store.h"
#include "ui/chart/column_reduction.h"

namespace qib2::bench {
namespace {

constexpr int kChartChannel = 38;
constexpr int kPlotColumns = 800;

// A store of `count` beacons, the sample beacons over and over.
const BeaconStore& StoreOf(std::int64_t count) {
  static std::map<std::int64_t, std::unique_ptr<BeaconStore>> stores;
  auto& store = stores[count];
  if (!store) {
    store = std::make_unique<BeaconStore>();
    store->StartLoad();
    const std::vector<BeaconFrame>& frames = BeaconFrames();
    for (std::int64_t n = 1; n <= count; ++n) store->Add(n, frames[static_cast<std::size_t>(n - 1) % frames.size()]);
  }
  return *store;
}

void BM_PlotChannelPoints(benchmark::State& state) {
  const BeaconStore& store = StoreOf(state.range(0));
  const ui::ColumnReduction reduction(kPlotColumns);
  const ChannelDecoder decode = ChannelDecoderFor(kChartChannel);
  for (auto _ : state) {
    const QList<QPointF> points = reduction.Reduce(store.BeaconCount(), [&](std::int64_t n) {
      const BeaconFrame* frame = store.Frame(n);
      return frame ? decode(*frame) : kNoValue;
    });
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlotChannelPoints)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qib2::bench
