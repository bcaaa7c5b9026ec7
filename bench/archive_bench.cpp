// The archive's import into SQLite, the sink alone (no capture CSV): beacons a second, and the
// archive file's bytes per beacon once the import is checkpointed. Distinct beacons are made by
// giving the generated ones new FCPU times, so the unique index grows as in a year of passes.
//   build/bench/bin/qib2_archive_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "archive/archive.h"
#include "archive/archive_captures.h"
#include "archive/archive_sink.h"
#include "bench_data.h"

namespace qib2 {
namespace {

void BM_ArchiveImportSqlite(benchmark::State& state) {
  const std::vector<BeaconFrame>& frames = bench::BeaconFrames();
  const std::int64_t beacons = state.range(0);
  double bytes_per_beacon = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    ArchiveLocation location;
    location.path = dir.filePath(QStringLiteral("bench.db"));
    {
      Archive::Opened opened = Archive::Open(location, Archive::Access::kWrite);
      if (!opened.archive) {
        state.SkipWithError(opened.error.toStdString().c_str());
        return;
      }
      const CaptureStart start =
          StartCapture(*opened.archive, {.path = location.path, .size = 0, .content_hash = {}, .station = {}});
      ArchiveSink sink(*opened.archive, start.id);
      state.ResumeTiming();
      BeaconFrame frame;
      for (std::int64_t i = 0; i < beacons; ++i) {
        frame = frames[static_cast<std::size_t>(i) % frames.size()];
        const std::uint32_t fcpu = 1300000000U + static_cast<std::uint32_t>(i) * 30U;
        for (int b = 0; b < 4; ++b) frame[static_cast<std::size_t>(28 + b)] = static_cast<std::uint8_t>(fcpu >> (8 * b));
        sink.Add(i + 1, frame);
      }
      sink.Flush();
      state.PauseTiming();
      if (sink.NewBeacons() != beacons) state.SkipWithError("not every beacon was stored");
    }
    // The last connection closed: the WAL is checkpointed into the file.
    bytes_per_beacon = static_cast<double>(QFileInfo(location.path).size()) / static_cast<double>(beacons);
    state.ResumeTiming();
  }
  state.counters["beacons/s"] = benchmark::Counter(static_cast<double>(beacons), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file bytes/beacon"] = bytes_per_beacon;
}
BENCHMARK(BM_ArchiveImportSqlite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace qib2

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
