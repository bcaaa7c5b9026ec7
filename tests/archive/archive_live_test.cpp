// qib2-decode --live ... --archive, the program itself against a KISS TCP port on 127.0.0.1, on
// SQLite and on the PostgreSQL test server: every beacon of the pass lands in the archive as it
// arrives, with the station's name; the archive's export has the recording CSV's very lines; and
// importing the recording afterwards finds nothing new.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <algorithm>

#include "archive/archive.h"
#include "archive_backend.h"
#include "decode_program.h"
#include "kiss_server.h"
#include "live_support.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

using archivetest::Decode;

// The beacon lines of a CSV, header apart, sorted: a live CSV is in arrival order, the export in
// FCPU-time order.
std::vector<std::string> SortedBeaconLines(const std::string& csv, std::string& header) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < csv.size()) {
    const std::size_t end = csv.find("\r\n", start);
    lines.push_back(csv.substr(start, end == std::string::npos ? std::string::npos : end - start + 2));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  if (!lines.empty()) {
    header = lines.front();
    lines.erase(lines.begin());
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

class ArchiveLiveTest : public archivetest::BackendTest {
 protected:
  test::TempDir dir_;
};

TEST_P(ArchiveLiveTest, EachBeaconOfAPassLandsInTheArchiveAsTheRecordingsCsvHasIt) {
  const std::uint64_t seed = livetest::FreshSeed();
  SCOPED_TRACE(testing::Message() << "QIB2_LIVE_SEED=" << seed);
  const std::string capture = livetest::Generated(seed, 40, true);
  livetest::KissServer tnc({livetest::ServerPart{capture}}, seed, {.max_piece = 700});

  const auto live = Decode({QStringLiteral("--live"), QStringLiteral("127.0.0.1:%1").arg(tnc.Port()), QStringLiteral("--once"),
                            QStringLiteral("--record-dir"), dir_.Path("."), QStringLiteral("--archive"), place_->Address(),
                            QStringLiteral("--station"), QStringLiteral("DL1AA")});
  ASSERT_EQ(live.exit_code, 0) << live.err;
  const QStringList recordings = QDir(dir_.Path(".")).entryList({QStringLiteral("QIB2_*.kss")}, QDir::Files);
  ASSERT_EQ(recordings.size(), 1);
  const QString recording = dir_.Path(recordings.front());
  const std::string live_csv = test::ReadAll(dir_.Path(QFileInfo(recording).completeBaseName() + QStringLiteral(".csv")));

  const QString exported = dir_.Path("export.csv");
  const auto exporting = Decode({QStringLiteral("--archive"), place_->Address(), QStringLiteral("--export-csv"), exported});
  ASSERT_EQ(exporting.exit_code, 0) << exporting.err;
  std::string live_header, export_header;
  const std::vector<std::string> live_lines = SortedBeaconLines(live_csv, live_header);
  ASSERT_FALSE(live_lines.empty());
  EXPECT_EQ(SortedBeaconLines(test::ReadAll(exported), export_header), live_lines);
  EXPECT_EQ(export_header, live_header);

  {
    Archive::Opened opened = Archive::Open(place_->Location(), Archive::Access::kRead);
    ASSERT_TRUE(opened.archive) << opened.error.toStdString();
    QSqlQuery stations(opened.archive->Database());
    ASSERT_TRUE(stations.exec(QStringLiteral("SELECT DISTINCT c.station FROM beacons b JOIN captures c ON c.id = b.capture_id")));
    ASSERT_TRUE(stations.next());
    EXPECT_EQ(stations.value(0).toString(), QStringLiteral("DL1AA"));
    EXPECT_FALSE(stations.next());
  }

  // The recording holds the same beacons: nothing of it is new.
  const auto import = Decode({QStringLiteral("--archive"), place_->Address(), recording});
  ASSERT_EQ(import.exit_code, 0) << import.err;
  const std::string nothing_new = QStringLiteral(", 0 new in %1, %2 already there").arg(place_->Location().Display()).arg(live_lines.size()).toStdString();
  EXPECT_NE(import.out.find(nothing_new), std::string::npos) << import.out;
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveLiveTest, archivetest::kBothBackends, archivetest::BackendName);

}  // namespace
}  // namespace qib2
