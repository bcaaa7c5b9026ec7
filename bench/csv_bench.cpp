// One CSV line, as the export's workers write it into their batch text: from a decoded record,
// and from the stored bytes (decode and text, which is what a worker does per beacon).

#include <benchmark/benchmark.h>

#include <vector>

#include "bench_data.h"
#include "beacon/decode.h"
#include "files/csv_line.h"

namespace qib2::bench {
namespace {

void BM_CsvLine(benchmark::State& state) {
  const TextFormats formats(LocaleByIndex(state.range(0)));
  const std::vector<BeaconRecord>& records = Records();
  std::vector<char> out(CsvLineRoom(formats));
  TextFormats::DateMemo memo;
  std::size_t i = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const char* end = WriteCsvLine(out.data(), records[i], formats, memo);
    benchmark::DoNotOptimize(end);
    bytes += end - out.data();
    if (++i == records.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
  state.SetLabel(LocaleName(state.range(0)));
}
BENCHMARK(BM_CsvLine)->DenseRange(0, 2);

void BM_CsvLineFromFrame(benchmark::State& state) {
  const TextFormats formats(LocaleByIndex(state.range(0)));
  const std::vector<BeaconFrame>& frames = BeaconFrames();
  std::vector<char> out(CsvLineRoom(formats));
  TextFormats::DateMemo memo;
  BeaconRecord record;
  std::size_t i = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    DecodeBeacon(frames[i], record);
    const char* end = WriteCsvLine(out.data(), record, formats, memo);
    benchmark::DoNotOptimize(end);
    bytes += end - out.data();
    if (++i == frames.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
  state.SetLabel(LocaleName(state.range(0)));
}
BENCHMARK(BM_CsvLineFromFrame)->DenseRange(0, 2);

}  // namespace
}  // namespace qib2::bench
