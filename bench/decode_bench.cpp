// The decode: a beacon's bytes into the 148 channels of a record (what ShowRecord, the report and
// each CSV line start with), and one channel alone (what a chart reads per beacon).

#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "beacon/decode.h"

namespace qib2::bench {
namespace {

// From the stored bytes, as the store and the CSV workers decode.
void BM_DecodeBeacon(benchmark::State& state) {
  const std::vector<BeaconFrame>& frames = BeaconFrames();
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

// From the frame buffer the cut left behind.
void BM_DecodeBeaconFromBuffer(benchmark::State& state) {
  const std::vector<FrameBuf>& buffers = BeaconBuffers();
  BeaconRecord record;
  std::size_t i = 0;
  for (auto _ : state) {
    DecodeBeacon(buffers[i], record);
    benchmark::DoNotOptimize(record);
    if (++i == buffers.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeBeaconFromBuffer);

// One channel of every beacon: an int16 field (38, the channel a load charts), the float RSSI
// (34), an LM20 temperature with its square root (56) and a flag bit (77).
void BM_ChannelDecoder(benchmark::State& state) {
  const std::vector<BeaconFrame>& frames = BeaconFrames();
  const int k = static_cast<int>(state.range(0));
  const ChannelDecoder decode = ChannelDecoderFor(k);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode(frames[i]));
    if (++i == frames.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("channel " + std::to_string(k));
}
BENCHMARK(BM_ChannelDecoder)->Arg(38)->Arg(34)->Arg(56)->Arg(77);

}  // namespace
}  // namespace qib2::bench
