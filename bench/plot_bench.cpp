// PlotChannel's preparation: the points of one channel over every beacon of the store, thinned
// to the plot's pixel columns, before the chart draws them.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "bench_data.h"
#include "store/beacon_store.h"
#include "ui/column_reduction.h"

namespace qib2::bench {
namespace {

constexpr int kChartChannel = 38;
constexpr int kPlotColumns = 800;

// A store of `count` beacons, the sample records over and over.
const BeaconStore& StoreOf(std::int64_t count) {
  static std::map<std::int64_t, std::unique_ptr<BeaconStore>> stores;
  auto& store = stores[count];
  if (!store) {
    store = std::make_unique<BeaconStore>();
    const std::vector<BeaconRecord>& records = Records();
    for (std::int64_t n = 0; n < count; ++n) {
      store->NextRecord() = records[static_cast<std::size_t>(n) % records.size()];
      store->Commit();
    }
  }
  return *store;
}

void BM_PlotChannelPoints(benchmark::State& state) {
  const BeaconStore& store = StoreOf(state.range(0));
  const ui::ColumnReduction reduction(kPlotColumns);
  for (auto _ : state) {
    const QList<QPointF> points = reduction.Reduce(store.BeaconCount(), [&](std::int64_t n) {
      const BeaconRecord* record = store.Record(n);
      return record ? record->Value(kChartChannel) : kNoValue;
    });
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlotChannelPoints)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qib2::bench
