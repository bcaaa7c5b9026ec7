// A collection server's archive, on SQLite and on PostgreSQL: stations report beacons a batch at a
// time; each beacon is stored once, each station's reception of it at each time once, with where
// the station stood, under one captures row of the station's own. A batch that fails stores
// nothing. An archive of the schema before station locations is brought up to date at its first
// opening for writing, and can still be read as it is.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "archive/archive_export.h"
#include "archive/archive_import.h"
#include "frames/kiss_timestamp.h"
#include "load/capture_loader.h"
#include "submission_store_fixture.h"

namespace qib2 {
namespace {

using namespace storetest;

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

}  // namespace
}  // namespace qib2
