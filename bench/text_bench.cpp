// Display texts: every value box of one record as the window fills it, and the "0.00" text alone,
// fast path against the reference it must equal.

#include <benchmark/benchmark.h>

#include <array>

#include "bench_data.h"
#include "texts/detail/fixed2_detail.h"
#include "texts/fixed2.h"
#include "texts/text_formats.h"

namespace qib2::bench {
namespace {

void BM_RecordTexts(benchmark::State& state) {
  const TextFormats formats(LocaleByIndex(state.range(0)));
  const std::vector<BeaconRecord>& records = Records();
  std::size_t i = 0;
  for (auto _ : state) {
    RecordTexts texts = formats.Texts(records[i]);
    benchmark::DoNotOptimize(texts);
    if (++i == records.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(LocaleName(state.range(0)));
}
BENCHMARK(BM_RecordTexts)->DenseRange(0, 2);

// The values of every channel of the sample records, in record order.
const std::vector<double>& SampleValues() {
  static const std::vector<double> values = [] {
    std::vector<double> all;
    for (const BeaconRecord& record : Records()) all.insert(all.end(), record.values.begin(), record.values.end());
    return all;
  }();
  return values;
}

void BM_Fixed2(benchmark::State& state) {
  const std::vector<double>& values = SampleValues();
  std::array<char, 512> out{};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(WriteFixed2(out.data(), values[i], "."));
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Fixed2);

void BM_Fixed2Reference(benchmark::State& state) {
  const std::vector<double>& values = SampleValues();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(detail::Fixed2Reference(values[i], "."));
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Fixed2Reference);

void BM_DateTimeText(benchmark::State& state) {
  const TextFormats formats(LocaleByIndex(state.range(0)));
  const std::vector<BeaconRecord>& records = Records();
  TextFormats::DateMemo memo;
  std::array<char, 256> out{};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(formats.WriteDateTime(out.data(), records[i].FcpuTime, memo));
    if (++i == records.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(LocaleName(state.range(0)));
}
BENCHMARK(BM_DateTimeText)->DenseRange(0, 2);

}  // namespace
}  // namespace qib2::bench
