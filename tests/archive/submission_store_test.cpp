// A collection server's archive, on SQLite and on PostgreSQL: stations report beacons a batch at a
// time; each beacon is stored once, each station's reception of it at each time once, with where
// the station stood, under one captures row of the station's own, however many servers store into
// the archive at once. A batch that fails stores nothing. Archives of older schemas are brought up
// to date at their first opening for writing, and can still be read as they are.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <chrono>
#include <latch>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_export.h"
#include "archive/archive_import.h"
#include "archive/archive_receptions.h"
#include "archive/submission_store.h"
#include "frames/kiss_timestamp.h"
#include "load/capture_loader.h"
#include "support/archive_backend.h"
#include "support/beacon_bytes.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

using archivetest::Backend;
using Outcome = ReportOutcome;

constexpr std::int64_t kT = 1'700'000'000'000;

// Station DL1AA stands at 49.73145N 8.95564E, the others elsewhere: each report says where.
ReceptionLocation PlaceOf(const QString& station) {
  if (station == QLatin1String("DL1AA")) return {49.73145, 8.95564};
  if (station == QLatin1String("VK2CC")) return {-33.86882, 151.20929};
  if (station == QLatin1String("W1DD")) return {41.71463, -72.72754};
  return {1.5, -0.25};
}

StationReport Report(const char* station, int beacon, std::int64_t ms) {
  StationReport report;
  report.frame = test::NumberedBeacon(beacon).Positions();
  report.station = QString::fromLatin1(station);
  const ReceptionLocation at = PlaceOf(report.station);
  report.latitude = at.latitude;
  report.longitude = at.longitude;
  report.received = ReceptionTime(std::chrono::milliseconds(ms));
  return report;
}

// A reception as the test states it.
struct Seen {
  std::optional<std::int64_t> ms;
  QString station;
  QString source;
  std::optional<ReceptionLocation> location;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
  *out << "{" << (seen.ms ? std::to_string(*seen.ms) : std::string("no time")) << ", '" << seen.station.toStdString() << "', "
       << seen.source.toStdString() << ", ";
  if (seen.location) {
    *out << seen.location->latitude << "/" << seen.location->longitude;
  } else {
    *out << "nowhere";
  }
  *out << "}";
}

Seen Reported(const char* station, std::int64_t ms) {
  const QString name = QString::fromLatin1(station);
  return {ms, name, SubmissionStore::SourceOf(name), PlaceOf(name)};
}

class SubmissionStoreTest : public archivetest::BackendTest {
 protected:
  std::unique_ptr<SubmissionStore> OpenStore() {
    SubmissionStore::Opened opened = SubmissionStore::Open(place_->Location());
    EXPECT_TRUE(opened.store) << opened.error.toStdString();
    return std::move(opened.store);
  }

  std::unique_ptr<Archive> Open(Archive::Access access) {
    Archive::Opened opened = Archive::Open(place_->Location(), access);
    EXPECT_TRUE(opened.archive) << opened.error.toStdString();
    return std::move(opened.archive);
  }

  static std::vector<Outcome> Store(SubmissionStore& store, const std::vector<StationReport>& reports) {
    const StoredReports stored = store.Store(reports);
    EXPECT_TRUE(stored.error.isEmpty()) << stored.error.toStdString();
    return stored.outcomes;
  }

  static std::vector<Seen> ReceptionsOf(Archive& archive, int n) {
    const BeaconReceptions read = ReadReceptions(archive, test::NumberedBeacon(n).Positions());
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    std::vector<Seen> seen;
    for (const BeaconReception& r : read.receptions) {
      seen.push_back({r.received ? std::optional<std::int64_t>(r.received->time_since_epoch().count()) : std::nullopt, r.station,
                      r.source.section(QLatin1Char('/'), -1), r.location});
    }
    return seen;
  }

  static std::int64_t Number(Archive& archive, const QString& sql) {
    QSqlQuery query(archive.Database());
    if (!query.exec(sql) || !query.next()) {
      ADD_FAILURE() << sql.toStdString() << ": " << SqlError(query).toStdString();
      return -1;
    }
    return query.value(0).toLongLong();
  }

  static std::vector<std::int64_t> Numbers(Archive& archive, const QString& sql) {
    std::vector<std::int64_t> numbers;
    QSqlQuery query(archive.Database());
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << SqlError(query).toStdString();
    while (query.next()) numbers.push_back(query.value(0).toLongLong());
    return numbers;
  }

  // How many rows each table holds: what a batch that failed must leave as it was.
  std::vector<std::int64_t> Rows(Archive& archive) {
    return {Number(archive, QStringLiteral("SELECT count(*) FROM beacons")),
            Number(archive, QStringLiteral("SELECT count(*) FROM receptions")),
            Number(archive, QStringLiteral("SELECT count(*) FROM captures")),
            Number(archive, QStringLiteral("SELECT coalesce(sum(new_beacons), 0) + coalesce(sum(beacons), 0) FROM captures"))};
  }

  // How many receptions each station's reports and captures gave, by station.
  std::vector<std::pair<QString, std::int64_t>> ReceptionsByStation(Archive& archive) {
    std::vector<std::pair<QString, std::int64_t>> counts;
    QSqlQuery query(archive.Database());
    EXPECT_TRUE(
        query.exec(QStringLiteral("SELECT c.station, count(*) FROM receptions r JOIN captures c ON c.id = r.capture_id "
                                  "GROUP BY c.station ORDER BY c.station")))
        << SqlError(query).toStdString();
    while (query.next()) counts.emplace_back(query.value(0).toString(), query.value(1).toLongLong());
    return counts;
  }

  void Execute(const std::vector<const char*>& statements) {
    QString error;
    for (const char* sql : statements)
      ASSERT_TRUE(place_->Execute(QString::fromLatin1(sql), error)) << sql << ": " << error.toStdString();
  }

  // Whether one statement outside the store is taken.
  bool Execute1(const char* sql) {
    QString error;
    return place_->Execute(QString::fromLatin1(sql), error);
  }

  test::TempDir dir_;
  const TextFormats formats_{test::CLocale()};
};

TEST_P(SubmissionStoreTest, EachBeaconOnceAndEachStationsReceptionAtEachTimeOnce) {
  // Beacon 5 came in with a capture before any station reported it.
  {
    const std::unique_ptr<Archive> archive = Open(Archive::Access::kWrite);
    ASSERT_TRUE(archive);
    CaptureLoader loader;
    const QString capture = dir_.Write(QStringLiteral("pass.kss"), test::Capture({test::NumberedBeacon(5)}));
    ASSERT_TRUE(ImportCapture(*archive, loader, capture, formats_, QStringLiteral("DL1AA"), {}).archive_error.isEmpty());
  }
  struct Batch {
    const char* name;
    std::vector<StationReport> reports;
    std::vector<Outcome> outcomes;
  };
  const std::vector<Batch> batches = {
      {"first reports",
       {Report("DL1AA", 1, kT), Report("VK2CC", 1, kT), Report("DL1AA", 1, kT), Report("DL1AA", 2, kT + 60'000),
        Report("VK2CC", 5, kT + 240'000)},
       {Outcome::kNewBeacon, Outcome::kNewReception, Outcome::kDuplicate, Outcome::kNewBeacon, Outcome::kNewReception}},
      {"a later batch",
       {Report("DL1AA", 1, kT), Report("DL1AA", 1, kT + 1), Report("W1DD", 3, kT + 120'000), Report("W1DD", 3, kT + 120'000),
        Report("VK2CC", 3, kT + 120'000), Report("DL1AA", 5, kT + 240'000)},
       {Outcome::kDuplicate, Outcome::kNewReception, Outcome::kNewBeacon, Outcome::kDuplicate, Outcome::kNewReception,
        Outcome::kNewReception}},
      {"nothing new", {Report("W1DD", 3, kT + 120'000), Report("VK2CC", 1, kT)}, {Outcome::kDuplicate, Outcome::kDuplicate}},
      {"an empty batch", {}, {}},
  };
  const std::unique_ptr<SubmissionStore> store = OpenStore();
  ASSERT_TRUE(store);
  for (const Batch& batch : batches) {
    SCOPED_TRACE(batch.name);
    EXPECT_EQ(Store(*store, batch.reports), batch.outcomes);
  }

  Archive& archive = store->Stored();
  const Seen imported{std::nullopt, QStringLiteral("DL1AA"), QStringLiteral("pass.kss"), std::nullopt};
  const std::vector<std::pair<int, std::vector<Seen>>> expected = {
      {1, {Reported("DL1AA", kT), Reported("VK2CC", kT), Reported("DL1AA", kT + 1)}},
      {2, {Reported("DL1AA", kT + 60'000)}},
      {3, {Reported("W1DD", kT + 120'000), Reported("VK2CC", kT + 120'000)}},
      {4, {}},
      {5, {Reported("VK2CC", kT + 240'000), Reported("DL1AA", kT + 240'000), imported}},
  };
  for (const auto& [n, seen] : expected) EXPECT_EQ(ReceptionsOf(archive, n), seen) << "beacon " << n;
  EXPECT_EQ(archive.BeaconCount(), 4);
  // One row per station, besides the capture's, which counts nothing; only the capture's
  // reception has a number.
  EXPECT_EQ(ReceptionsByStation(archive),
            (std::vector<std::pair<QString, std::int64_t>>{
                {QStringLiteral("DL1AA"), 5}, {QStringLiteral("VK2CC"), 3}, {QStringLiteral("W1DD"), 1}}));
  EXPECT_EQ(Number(archive, QStringLiteral("SELECT count(*) FROM receptions WHERE beacon_number IS NOT NULL")), 1);
  EXPECT_EQ(Number(archive, QStringLiteral("SELECT sum(beacons) + sum(new_beacons) FROM captures WHERE content_hash IS NULL")),
            0);
  EXPECT_EQ(Number(archive, QStringLiteral("SELECT count(*) FROM captures WHERE path = 'SiDS from W1DD' AND station = 'W1DD'")),
            1);
}

// A batch that fails part of the way, here at the receptions after its new beacons and a new
// station's row went in, leaves the archive as it was and says why; the same batch stored again
// is stored whole.
TEST_P(SubmissionStoreTest, ABatchThatFailsStoresNothing) {
  const std::unique_ptr<SubmissionStore> store = OpenStore();
  ASSERT_TRUE(store);
  ASSERT_EQ(Store(*store, {Report("DL1AA", 1, kT), Report("DL1AA", 2, kT + 60'000)}).size(), 2u);
  const std::int64_t refused_ms = kT + 120'000;
  if (GetParam() == Backend::kSqlite) {
    Execute(
        {"CREATE TRIGGER refuse BEFORE INSERT ON receptions WHEN NEW.received_ms = 1700000120000 "
         "BEGIN SELECT RAISE(ABORT, 'refused by a trigger'); END"});
  } else {
    Execute(
        {"CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
         "IF NEW.received_ms = 1700000120000 THEN RAISE EXCEPTION 'refused by a trigger'; END IF; RETURN NEW; END $$",
         "CREATE TRIGGER refuse BEFORE INSERT ON receptions FOR EACH ROW EXECUTE FUNCTION refuse()"});
  }
  const std::vector<StationReport> batch = {Report("W1DD", 3, kT + 100), Report("DL1AA", 4, kT + 200),
                                            Report("DL1AA", 1, kT + 300), Report("W1DD", 5, refused_ms)};
  const std::vector<std::int64_t> before = Rows(store->Stored());
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    const StoredReports failed = store->Store(batch);
    EXPECT_TRUE(failed.error.contains(QLatin1String("refused by a trigger"))) << failed.error.toStdString();
    EXPECT_TRUE(failed.outcomes.empty());
    EXPECT_EQ(Rows(store->Stored()), before);
  }

  Execute({GetParam() == Backend::kSqlite ? "DROP TRIGGER refuse" : "DROP TRIGGER refuse ON receptions"});
  EXPECT_EQ(Store(*store, batch),
            (std::vector<Outcome>{Outcome::kNewBeacon, Outcome::kNewBeacon, Outcome::kNewReception, Outcome::kNewBeacon}));
  EXPECT_EQ(ReceptionsByStation(store->Stored()),
            (std::vector<std::pair<QString, std::int64_t>>{{QStringLiteral("DL1AA"), 4}, {QStringLiteral("W1DD"), 2}}));
  EXPECT_EQ(store->Stored().BeaconCount(), 5);
}

// A server started again finds each station's row, whichever station reports first, and knows
// the receptions stored before.
TEST_P(SubmissionStoreTest, AServerStartedAgainFindsEachStationsRow) {
  const std::vector<std::vector<StationReport>> runs = {
      {Report("DL1AA", 1, kT), Report("VK2CC", 1, kT), Report("DL1AA", 2, kT + 60'000)},
      {Report("VK2CC", 2, kT + 60'000), Report("DL1AA", 3, kT + 120'000), Report("DL1AA", 1, kT)},
      {Report("DL1AA", 4, kT + 180'000)},
  };
  for (const std::vector<StationReport>& run : runs) {
    const std::unique_ptr<SubmissionStore> store = OpenStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(Store(*store, run).size(), run.size());
  }
  const std::unique_ptr<Archive> archive = Open(Archive::Access::kRead);
  ASSERT_TRUE(archive);
  EXPECT_EQ(ReceptionsByStation(*archive),
            (std::vector<std::pair<QString, std::int64_t>>{{QStringLiteral("DL1AA"), 4}, {QStringLiteral("VK2CC"), 2}}));
  EXPECT_EQ(Number(*archive, QStringLiteral("SELECT count(*) FROM captures")), 2);
  EXPECT_EQ(ReceptionsOf(*archive, 1), (std::vector<Seen>{Reported("DL1AA", kT), Reported("VK2CC", kT)}));
}

// The export of an archive that only stations filled is the capture CSV of its beacons: each once,
// in FCPU-time order, whatever order and however often they were reported.
TEST_P(SubmissionStoreTest, TheExportOfReportedBeaconsIsTheirCaptureCsv) {
  constexpr int kBeacons = 120;
  const QString capture = dir_.Write(QStringLiteral("all.kss"), test::NumberedCapture(kBeacons));
  CaptureLoader loader;
  ASSERT_TRUE(LoadCapture(loader, capture, formats_, {}).csv.written);

  std::vector<StationReport> reports;
  const char* const stations[] = {"DL1AA", "VK2CC", "W1DD"};
  for (int n = 1; n <= kBeacons; ++n) {
    for (int s = 0; s <= n % 3; ++s) reports.push_back(Report(stations[s], n, kT + 60'000 * n + s));
  }
  std::mt19937 random(7);
  std::shuffle(reports.begin(), reports.end(), random);
  const std::unique_ptr<SubmissionStore> store = OpenStore();
  ASSERT_TRUE(store);
  for (std::size_t first = 0; first < reports.size(); first += 37) {
    const std::vector<StationReport> batch(reports.begin() + static_cast<std::ptrdiff_t>(first),
                                           reports.begin() + static_cast<std::ptrdiff_t>(std::min(first + 37, reports.size())));
    EXPECT_EQ(Store(*store, batch).size(), batch.size());
  }
  EXPECT_EQ(Number(store->Stored(), QStringLiteral("SELECT count(*) FROM receptions")),
            static_cast<std::int64_t>(reports.size()));

  const QString out = dir_.Path(QStringLiteral("export.csv"));
  const ArchiveExport exported = ExportArchiveCsv(store->Stored(), {}, out, formats_);
  ASSERT_TRUE(exported.csv.written) << exported.csv.error.toStdString();
  EXPECT_EQ(exported.beacons, kBeacons);
  EXPECT_TRUE(test::ReadAll(out) == test::ReadAll(dir_.Path(QStringLiteral("all.csv"))));
}

// Servers sharing one archive take the same reports at the same time, each in its own order and
// batches, as when stations send to any of them and a proxy sends a report again elsewhere: no
// batch is refused, each beacon is new to exactly one of them, and the archive holds each
// reception once under one row per station.
TEST_P(SubmissionStoreTest, ServersSharingTheArchiveStoreEachReportOnce) {
  constexpr std::size_t kServers = 3;
  constexpr int kBeacons = 60;
  const char* const stations[] = {"DL1AA", "VK2CC", "W1DD", "K1EE"};
  std::vector<StationReport> reports;
  for (int n = 1; n <= kBeacons; ++n) {
    for (int s = 0; s <= n % 4; ++s) reports.push_back(Report(stations[s], n, kT + 60'000 * n + s));
  }
  // Made before the servers start, as the first server to start would.
  ASSERT_TRUE(OpenStore());

  std::latch start(static_cast<std::ptrdiff_t>(kServers));
  std::vector<std::vector<Outcome>> outcomes(kServers);
  std::vector<std::string> errors(kServers);
  std::vector<std::thread> servers;
  for (std::size_t server = 0; server < kServers; ++server) {
    servers.emplace_back([&, server] {
      SubmissionStore::Opened opened = SubmissionStore::Open(place_->Location());
      start.arrive_and_wait();
      if (!opened.store) {
        errors[server] = opened.error.toStdString();
        return;
      }
      std::vector<StationReport> mine = reports;
      std::mt19937 random(static_cast<unsigned>(server + 1));
      std::shuffle(mine.begin(), mine.end(), random);
      const std::size_t batch = 7 + 6 * server;
      for (std::size_t first = 0; first < mine.size(); first += batch) {
        const std::vector<StationReport> part(mine.begin() + static_cast<std::ptrdiff_t>(first),
                                              mine.begin() + static_cast<std::ptrdiff_t>(std::min(first + batch, mine.size())));
        const StoredReports stored = opened.store->Store(part);
        if (!stored.error.isEmpty()) {
          errors[server] += stored.error.toStdString() + "\n";
          continue;
        }
        outcomes[server].insert(outcomes[server].end(), stored.outcomes.begin(), stored.outcomes.end());
      }
    });
  }
  for (std::thread& server : servers) server.join();
  std::map<Outcome, std::int64_t> counted;
  for (std::size_t server = 0; server < kServers; ++server) {
    EXPECT_EQ(errors[server], "") << "server " << server;
    for (const Outcome outcome : outcomes[server]) ++counted[outcome];
  }
  const auto total = static_cast<std::int64_t>(reports.size());
  EXPECT_EQ(counted[Outcome::kNewBeacon], kBeacons);
  EXPECT_EQ(counted[Outcome::kNewReception], total - kBeacons);
  EXPECT_EQ(counted[Outcome::kDuplicate], static_cast<std::int64_t>(kServers - 1) * total);

  const std::unique_ptr<Archive> archive = Open(Archive::Access::kRead);
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->BeaconCount(), kBeacons);
  EXPECT_EQ(Number(*archive, QStringLiteral("SELECT count(*) FROM receptions")), total);
  EXPECT_EQ(Number(*archive, QStringLiteral("SELECT count(*) FROM captures")), 4);
}

INSTANTIATE_TEST_SUITE_P(Backends, SubmissionStoreTest, archivetest::kBothBackends, archivetest::BackendName);

// An archive as the program wrote it before receptions had a place: made by today's code, then
// the location columns taken out and the schema set back, which leaves exactly the older tables.
class ArchiveBeforeLocationsTest : public SubmissionStoreTest {
 protected:
  void MakeArchive() {
    const std::unique_ptr<Archive> archive = Open(Archive::Access::kWrite);
    ASSERT_TRUE(archive);
    std::vector<std::uint8_t> bytes;
    for (const int n : {1, 2}) {
      AppendKissTimestamp(ReceptionTime(std::chrono::milliseconds(kT + 60'000 * (n - 1))), bytes);
      const test::Bytes kiss = test::NumberedBeacon(n).Kiss();
      bytes.insert(bytes.end(), kiss.begin(), kiss.end());
    }
    CaptureLoader loader;
    const QString capture = dir_.Write(QStringLiteral("pass.kss"), bytes);
    ASSERT_TRUE(ImportCapture(*archive, loader, capture, formats_, QStringLiteral("DL1AA"), {}).archive_error.isEmpty());
    Execute({"ALTER TABLE receptions DROP COLUMN latitude", "ALTER TABLE receptions DROP COLUMN longitude",
             "UPDATE qib2_archive SET value = '2' WHERE name = 'schema'"});
  }

  bool HasLocations() {
    const std::unique_ptr<Archive> archive = Open(Archive::Access::kRead);
    return archive && archive->Database().record(QStringLiteral("receptions")).contains(QStringLiteral("latitude"));
  }
};

TEST_P(ArchiveBeforeLocationsTest, IsReadAsItIsAndBroughtUpToDateForWriting) {
  MakeArchive();
  const std::vector<Seen> from_capture{{kT, QStringLiteral("DL1AA"), QStringLiteral("pass.kss"), std::nullopt}};
  const std::string file_before = GetParam() == Backend::kSqlite ? test::ReadAll(place_->Location().path) : std::string();
  {
    const std::unique_ptr<Archive> archive = Open(Archive::Access::kRead);
    ASSERT_TRUE(archive);
    EXPECT_EQ(ReceptionsOf(*archive, 1), from_capture);
  }
  EXPECT_FALSE(HasLocations());
  if (GetParam() == Backend::kSqlite) {
    EXPECT_TRUE(test::ReadAll(place_->Location().path) == file_before);
  }

  const std::unique_ptr<SubmissionStore> store = OpenStore();
  ASSERT_TRUE(store);
  Archive& archive = store->Stored();
  EXPECT_EQ(Number(archive, QStringLiteral("SELECT value FROM qib2_archive WHERE name = 'schema'")), kArchiveSchemaVersion);
  EXPECT_EQ(Number(archive, QStringLiteral("SELECT count(*) FROM receptions WHERE beacon_number IS NOT NULL")), 2);
  EXPECT_EQ(Store(*store, {Report("VK2CC", 1, kT + 5), Report("VK2CC", 3, kT + 60'000)}),
            (std::vector<Outcome>{Outcome::kNewReception, Outcome::kNewBeacon}));
  std::vector<Seen> both = from_capture;
  both.push_back(Reported("VK2CC", kT + 5));
  EXPECT_EQ(ReceptionsOf(archive, 1), both);
  EXPECT_EQ(ReceptionsOf(archive, 2),
            (std::vector<Seen>{{kT + 60'000, QStringLiteral("DL1AA"), QStringLiteral("pass.kss"), std::nullopt}}));
}

// The upgrade fails at its last step, after the new columns went in: the archive stays as it was,
// and is brought up to date once the cause is gone.
TEST_P(ArchiveBeforeLocationsTest, AnUpgradeThatFailsChangesNothing) {
  MakeArchive();
  if (GetParam() == Backend::kSqlite) {
    Execute({"CREATE TRIGGER refuse BEFORE UPDATE ON qib2_archive BEGIN SELECT RAISE(ABORT, 'refused by a trigger'); END"});
  } else {
    Execute(
        {"CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused by a trigger'; END $$",
         "CREATE TRIGGER refuse BEFORE UPDATE ON qib2_archive FOR EACH ROW EXECUTE FUNCTION refuse()"});
  }
  const SubmissionStore::Opened refused = SubmissionStore::Open(place_->Location());
  EXPECT_FALSE(refused.store);
  EXPECT_TRUE(refused.error.contains(QLatin1String("cannot bring the archive up to date"))) << refused.error.toStdString();
  EXPECT_TRUE(refused.error.contains(QLatin1String("refused by a trigger"))) << refused.error.toStdString();
  EXPECT_FALSE(HasLocations());

  Execute({GetParam() == Backend::kSqlite ? "DROP TRIGGER refuse" : "DROP TRIGGER refuse ON qib2_archive"});
  const std::unique_ptr<SubmissionStore> store = OpenStore();
  ASSERT_TRUE(store);
  EXPECT_EQ(ReceptionsOf(store->Stored(), 1),
            (std::vector<Seen>{{kT, QStringLiteral("DL1AA"), QStringLiteral("pass.kss"), std::nullopt}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveBeforeLocationsTest, archivetest::kBothBackends, archivetest::BackendName);

// An archive as servers sharing it left it before a station's row and reception were keys: made
// by today's code, then aged to schema 3 (the keys dropped, each reception of a station numbered),
// with a second row of DL1AA that a second server made, which brought beacon 3 and stored
// DL1AA's reception of beacon 1 again.
class ArchiveOfServersBeforeKeysTest : public SubmissionStoreTest {
 protected:
  void MakeArchive() {
    {
      const std::unique_ptr<SubmissionStore> store = OpenStore();
      ASSERT_TRUE(store);
      Store(*store,
            {Report("DL1AA", 1, kT), Report("DL1AA", 2, kT + 60'000), Report("VK2CC", 1, kT), Report("DL1AA", 3, kT + 120'000)});
    }
    Execute({"DROP INDEX captures_one_per_station", "DROP INDEX receptions_heard_once",
             "UPDATE qib2_archive SET value = '3' WHERE name = 'schema'", "UPDATE receptions SET beacon_number = id",
             "INSERT INTO captures (path, size, content_hash, station, started_at, beacons, new_beacons) "
             "VALUES ('SiDS from DL1AA', 0, NULL, 'DL1AA', 0, 2, 1)",
             "UPDATE receptions SET capture_id = (SELECT max(id) FROM captures) WHERE received_ms = 1700000120000",
             "UPDATE beacons SET capture_id = (SELECT max(id) FROM captures) "
             "WHERE id = (SELECT beacon_id FROM receptions WHERE received_ms = 1700000120000)",
             "UPDATE captures SET beacons = 2, new_beacons = 2 WHERE id = (SELECT min(id) FROM captures)",
             "INSERT INTO receptions (beacon_id, capture_id, beacon_number, received_ms, latitude, longitude) "
             "SELECT r.beacon_id, (SELECT max(id) FROM captures), 99, r.received_ms, r.latitude, r.longitude FROM receptions r "
             "JOIN captures c ON c.id = r.capture_id WHERE c.station = 'DL1AA' AND r.received_ms = 1700000000000"});
  }
};

TEST_P(ArchiveOfServersBeforeKeysTest, IsReadAsItIsAndBroughtToOneRowAndReceptionEach) {
  MakeArchive();
  const std::vector<Seen> twice{Reported("DL1AA", kT), Reported("VK2CC", kT), Reported("DL1AA", kT)};
  {
    const std::unique_ptr<Archive> archive = Open(Archive::Access::kRead);
    ASSERT_TRUE(archive);
    EXPECT_EQ(ReceptionsOf(*archive, 1), twice);
  }

  const std::unique_ptr<SubmissionStore> store = OpenStore();
  ASSERT_TRUE(store);
  Archive& archive = store->Stored();
  EXPECT_EQ(Number(archive, QStringLiteral("SELECT value FROM qib2_archive WHERE name = 'schema'")), kArchiveSchemaVersion);
  EXPECT_EQ(ReceptionsOf(archive, 1), (std::vector<Seen>{Reported("DL1AA", kT), Reported("VK2CC", kT)}));
  EXPECT_EQ(ReceptionsOf(archive, 3), (std::vector<Seen>{Reported("DL1AA", kT + 120'000)}));
  EXPECT_EQ(ReceptionsByStation(archive),
            (std::vector<std::pair<QString, std::int64_t>>{{QStringLiteral("DL1AA"), 3}, {QStringLiteral("VK2CC"), 1}}));
  EXPECT_EQ(Number(archive, QStringLiteral("SELECT count(*) FROM captures WHERE beacons <> 0 OR new_beacons <> 0")), 0);
  EXPECT_EQ(Number(archive, QStringLiteral("SELECT count(*) FROM beacons WHERE capture_id NOT IN (SELECT id FROM captures)")), 0);
  EXPECT_EQ(Number(archive, QStringLiteral("SELECT count(*) FROM receptions WHERE beacon_number IS NOT NULL")), 0);
  // The keys hold from now on.
  EXPECT_EQ(Store(*store, {Report("DL1AA", 1, kT), Report("DL1AA", 3, kT + 120'000), Report("DL1AA", 4, kT + 180'000)}),
            (std::vector<Outcome>{Outcome::kDuplicate, Outcome::kDuplicate, Outcome::kNewBeacon}));
  EXPECT_EQ(
      Execute1(
          "INSERT INTO captures (path, size, content_hash, station, started_at) VALUES ('SiDS from DL1AA', 0, NULL, 'DL1AA', 0)"),
      false);
  EXPECT_EQ(ReceptionsByStation(archive),
            (std::vector<std::pair<QString, std::int64_t>>{{QStringLiteral("DL1AA"), 4}, {QStringLiteral("VK2CC"), 1}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveOfServersBeforeKeysTest, archivetest::kBothBackends, archivetest::BackendName);

}  // namespace
}  // namespace qib2
