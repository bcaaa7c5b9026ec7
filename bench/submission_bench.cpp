// A collection server's archive: station reports a second through SubmissionStore, by the size of
// the batches the server commits. Each beacon is reported by three of twenty stations, so a third
// of the reports bring a new beacon and the rest a new reception of one; every batch is one
// transaction. SQLite always; PostgreSQL when QIB2_BENCH_PG names a server (with PGPASSWORD), in a
// database made for each run and dropped after it: bench/submission_run starts a throwaway one.
//   build/bench/bin/qib2_submission_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <chrono>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_location.h"
#include "archive/submission_store.h"
#include "bench_data.h"

namespace qib2 {
namespace {

constexpr std::int64_t kBeacons = 4000;
constexpr int kStations = 20;
constexpr int kHeardBy = 3;

// Every report of the run, in the order they arrive: each beacon from its stations one after
// another, as a pass goes over them.
std::vector<StationReport> Reports(std::uint32_t fcpu_start) {
  const std::vector<BeaconFrame>& frames = bench::BeaconFrames();
  std::vector<StationReport> reports;
  reports.reserve(static_cast<std::size_t>(kBeacons * kHeardBy));
  const auto t0 = ReceptionTime(std::chrono::milliseconds(1'700'000'000'000));
  for (std::int64_t i = 0; i < kBeacons; ++i) {
    BeaconFrame frame = frames[static_cast<std::size_t>(i) % frames.size()];
    const std::uint32_t fcpu = fcpu_start + static_cast<std::uint32_t>(i) * 30U;
    for (int b = 0; b < 4; ++b) frame[static_cast<std::size_t>(28 + b)] = static_cast<std::uint8_t>(fcpu >> (8 * b));
    for (int s = 0; s < kHeardBy; ++s) {
      const int station = static_cast<int>((i + 7 * s) % kStations);
      StationReport& report = reports.emplace_back();
      report.frame = frame;
      report.station = QStringLiteral("DL%1AA").arg(station);
      report.latitude = 49.7 + station * 0.01;
      report.longitude = 8.9 - station * 0.01;
      report.received = t0 + std::chrono::milliseconds(i * 30'000 + station * 7);
    }
  }
  return reports;
}

// Stores the run's reports `batch` at a time into `location`; false (and the state says why)
// when the store failed.
bool StoreAll(benchmark::State& state, const ArchiveLocation& location, const std::vector<StationReport>& reports) {
  const auto batch = static_cast<std::size_t>(state.range(0));
  SubmissionStore::Opened opened = SubmissionStore::Open(location);
  if (!opened.store) {
    state.SkipWithError(opened.error.toStdString().c_str());
    return false;
  }
  state.ResumeTiming();
  std::size_t stored = 0;
  for (std::size_t first = 0; first < reports.size(); first += batch) {
    const std::span<const StationReport> part(reports.data() + first, std::min(batch, reports.size() - first));
    const StoredReports outcome = opened.store->Store(part);
    if (!outcome.error.isEmpty()) {
      state.PauseTiming();
      state.SkipWithError(outcome.error.toStdString().c_str());
      return false;
    }
    stored += outcome.outcomes.size();
  }
  state.PauseTiming();
  if (stored != reports.size() || opened.store->Stored().BeaconCount() != kBeacons) {
    state.SkipWithError("not every report was stored");
    return false;
  }
  return true;
}

void Count(benchmark::State& state) {
  state.counters["reports/s"] =
      benchmark::Counter(static_cast<double>(kBeacons * kHeardBy), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SubmissionStoreSqlite(benchmark::State& state) {
  const std::vector<StationReport> reports = Reports(1300000000U);
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    ArchiveLocation location;
    location.path = dir.filePath(QStringLiteral("bench.db"));
    if (!StoreAll(state, location, reports)) return;
    state.ResumeTiming();
  }
  Count(state);
}
BENCHMARK(BM_SubmissionStoreSqlite)->Arg(5)->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A one-off connection to the server's maintenance database for one statement.
bool OnServer(const ArchiveLocation& server, const QString& sql, QString& error) {
  const QString name = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  bool ok = false;
  {
    QSqlDatabase db = AddArchiveDatabase(server, name);
    if (db.open()) {
      QSqlQuery query(db);
      ok = query.exec(sql);
      if (!ok) error = SqlError(query);
    } else {
      error = QStringLiteral("cannot reach %1").arg(server.Display());
    }
  }
  QSqlDatabase::removeDatabase(name);
  return ok;
}

void BM_SubmissionStorePostgres(benchmark::State& state) {
  const ParsedArchiveLocation server = ParseArchiveLocation(qEnvironmentVariable("QIB2_BENCH_PG"));
  if (!server.location || !server.location->IsPostgres()) {
    state.SkipWithError("QIB2_BENCH_PG names no PostgreSQL server (bench/submission_run starts one)");
    return;
  }
  const std::vector<StationReport> reports = Reports(1300000000U);
  for (auto _ : state) {
    state.PauseTiming();
    ArchiveLocation location = *server.location;
    location.database = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128);
    QString error;
    if (!OnServer(*server.location, QStringLiteral("CREATE DATABASE %1").arg(location.database), error)) {
      state.SkipWithError(error.toStdString().c_str());
      return;
    }
    const bool stored = StoreAll(state, location, reports);
    OnServer(*server.location, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(location.database), error);
    if (!stored) return;
    state.ResumeTiming();
  }
  Count(state);
}
BENCHMARK(BM_SubmissionStorePostgres)->Arg(5)->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace qib2

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
