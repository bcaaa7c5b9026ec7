// Collection servers sharing one archive, on SQLite and on PostgreSQL: the same reports stored at
// once by several of them, and an archive that servers shared before a station's row and its
// receptions were keys, brought up to them.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <algorithm>
#include <latch>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "submission_store_fixture.h"

namespace qib2 {
namespace {

using namespace storetest;

class SharedArchiveTest : public SubmissionStoreTest {};

// Servers sharing one archive take the same reports at the same time, each in its own order and
// batches, as when stations send to any of them and a proxy sends a report again elsewhere: no
// batch is refused, each beacon is new to exactly one of them, and the archive holds each
// reception once under one row per station.
TEST_P(SharedArchiveTest, ServersSharingTheArchiveStoreEachReportOnce) {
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

INSTANTIATE_TEST_SUITE_P(Backends, SharedArchiveTest, archivetest::kBothBackends, archivetest::BackendName);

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
