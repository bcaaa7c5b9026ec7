// qib2-decode --live ... --archive, the program itself against a KISS TCP port on 127.0.0.1, on
// SQLite and on the PostgreSQL test server: every beacon of the pass lands in the archive as it
// arrives, with the station's name; the archive's export has the recording CSV's very lines; and
// importing the recording afterwards finds nothing new. An archive whose disk fills up during a
// reception keeps every beacon until it has room again.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <set>

#include "archive/archive.h"
#include "archive/reception_archive.h"
#include "support/archive_backend.h"
#include "decode_program.h"
#include "support/scratch_mount.h"
#include "support/kiss_server.h"
#include "support/live_support.h"
#include "load/capture_loader.h"
#include "support/fixtures.h"
#include "support/timestamp_frames.h"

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

  const ReceptionTime started = test::NowMs();
  const auto live = Decode({QStringLiteral("--live"), QStringLiteral("127.0.0.1:%1").arg(tnc.Port()), QStringLiteral("--once"),
                            QStringLiteral("--record-dir"), dir_.Path("."), QStringLiteral("--archive"), place_->Address(),
                            QStringLiteral("--station"), QStringLiteral("DL1AA")});
  ASSERT_EQ(live.exit_code, 0) << live.err;
  const ReceptionTime ended = test::NowMs();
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

    // Every beacon heard, repeats too, is a reception of the reception's row, numbered as heard
    // and dated within the run.
    std::int64_t heard = 0;
    BeaconCallback count([&heard](std::int64_t, const BeaconFrame&) { ++heard; });
    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    CaptureLoader loader;
    BeaconSink* const sinks[] = {&count};
    loader.Read(file, sinks);
    QSqlQuery receptions(opened.archive->Database());
    ASSERT_TRUE(receptions.exec(QStringLiteral(
                    "SELECT count(*), count(r.received_ms), min(r.beacon_number), max(r.beacon_number), min(r.received_ms), "
                    "max(r.received_ms), count(DISTINCT r.capture_id), min(c.station), max(c.path) FROM receptions r "
                    "JOIN captures c ON c.id = r.capture_id")) &&
                receptions.next());
    EXPECT_EQ(receptions.value(0).toLongLong(), heard);
    EXPECT_EQ(receptions.value(1).toLongLong(), heard);
    EXPECT_EQ(receptions.value(2).toLongLong(), 1);
    EXPECT_EQ(receptions.value(3).toLongLong(), heard);
    EXPECT_GE(receptions.value(4).toLongLong(), started.time_since_epoch().count());
    EXPECT_LE(receptions.value(5).toLongLong(), ended.time_since_epoch().count());
    EXPECT_EQ(receptions.value(6).toLongLong(), 1);
    EXPECT_EQ(receptions.value(7).toString(), QStringLiteral("DL1AA"));
    EXPECT_TRUE(receptions.value(8).toString().startsWith(QStringLiteral("live 127.0.0.1:")))
        << receptions.value(8).toString().toStdString();
  }

  // The recording holds the same beacons: nothing of it is new.
  const auto import = Decode({QStringLiteral("--archive"), place_->Address(), recording});
  ASSERT_EQ(import.exit_code, 0) << import.err;
  const std::string nothing_new =
      QStringLiteral(", 0 new in %1, %2 already there").arg(place_->Location().Display()).arg(live_lines.size()).toStdString();
  EXPECT_NE(import.out.find(nothing_new), std::string::npos) << import.out;
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveLiveTest, archivetest::kBothBackends, archivetest::BackendName);

// Writes a file until the disk has no room left.
void FillUp(const QString& path) {
  const int fd = open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const std::string block(64 * 1024, 'x');
  for (std::size_t size = block.size(); size > 0; size /= 2) {
    while (write(fd, block.data(), size) == static_cast<ssize_t>(size)) {}
  }
  close(fd);
}

// The beacons of a capture in the order heard, each once.
std::vector<std::string> DistinctBeacons(const QString& capture) {
  std::vector<std::string> beacons;
  std::set<std::string> seen;
  BeaconCallback note([&](std::int64_t, const BeaconFrame& frame) {
    std::string bytes(frame.begin(), frame.end());
    if (seen.insert(bytes).second) beacons.push_back(std::move(bytes));
  });
  QFile file(capture);
  if (!file.open(QIODevice::ReadOnly)) return {};
  CaptureLoader loader;
  BeaconSink* const sinks[] = {&note};
  loader.Read(file, sinks);
  return beacons;
}

// The archive's disk fills up during a reception and gets room again: the command says so when it
// happens, the recording and its CSV go on, and once there is room every beacon is stored, in the
// order heard, none lost and none twice, and the command says that too.
TEST(ArchiveLiveDiskTest, BeaconsWaitWhileTheDiskIsFullAndAreAllStoredOnceItHasRoom) {
  test::ScratchMount disk(4 << 20);
  if (!disk.IsMounted()) GTEST_SKIP() << disk.Problem().toStdString();
  test::TempDir dir;
  const QString archive_path = disk.Path(QStringLiteral("passes.db"));
  const ArchiveLocation location = *ParseArchiveLocation(archive_path).location;
  ASSERT_TRUE(Archive::Open(location, Archive::Access::kWrite).archive);

  const std::uint64_t seed = livetest::FreshSeed();
  SCOPED_TRACE(testing::Message() << "QIB2_LIVE_SEED=" << seed);
  // A drop between the parts: the second comes a second later, while the disk is still full.
  livetest::KissServer tnc(
      {livetest::ServerPart{livetest::Generated(seed, 30)}, livetest::ServerPart{livetest::Generated(seed + 1, 30), false}},
      seed);
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(QIB2_DECODE_PROGRAM),
                {QStringLiteral("--live"), QStringLiteral("127.0.0.1:%1").arg(tnc.Port()), QStringLiteral("--record-dir"),
                 dir.Path("."), QStringLiteral("--archive"), archive_path});
  ASSERT_TRUE(program.waitForStarted());
  std::string out;
  const auto said = [&](const std::string& text) {
    out += program.readAllStandardOutput().toStdString();
    return out.find(text) != std::string::npos;
  };
  const std::string name = archive_path.toStdString();

  // The first beacon comes once the disk is full and the store interval since the archive was
  // opened has passed, so that its own arrival makes the store that fails: the order of events is
  // fixed however slowly the machine runs.
  bool gate_open = false;
  tnc.Player().WaitForReader([&](std::size_t) { return gate_open; });
  EXPECT_TRUE(livetest::RunUntil([&] { return tnc.Connections() >= 1; }));
  FillUp(disk.Path(QStringLiteral("filler")));
  const auto connected = std::chrono::steady_clock::now();
  livetest::RunUntil([&] {
    return std::chrono::steady_clock::now() - connected > ReceptionArchive::kStoreInterval + std::chrono::milliseconds(200);
  });
  gate_open = true;
  const bool told = livetest::RunUntil([&] { return said(name + ": cannot store beacons: "); });
  EXPECT_TRUE(told) << out;
  // Said while the reception goes on: before the second part has even come.
  EXPECT_FALSE(said("beacon 31:")) << out;
  ASSERT_TRUE(QFile::remove(disk.Path(QStringLiteral("filler"))));
  EXPECT_TRUE(livetest::RunUntil([&] { return said(name + ": storing again: "); })) << out;
  EXPECT_TRUE(livetest::RunUntil([&] { return said("beacon 60:"); })) << out;
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(20000));
  said("");
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

  const QStringList recordings = QDir(dir.Path(".")).entryList({QStringLiteral("QIB2_*.kss")}, QDir::Files);
  ASSERT_EQ(recordings.size(), 1);
  const QString recording = dir.Path(recordings.front());
  EXPECT_EQ(test::ReadAll(dir.Path(QFileInfo(recording).completeBaseName() + QStringLiteral(".csv"))),
            livetest::BatchCsvOf(recording));
  const std::vector<std::string> heard = DistinctBeacons(recording);
  ASSERT_EQ(heard.size(), 60u);
  EXPECT_NE(out.find("60 new beacons in " + name + ", 0 already there"), std::string::npos) << out;

  Archive::Opened opened = Archive::Open(location, Archive::Access::kRead);
  ASSERT_TRUE(opened.archive) << opened.error.toStdString();
  QSqlQuery stored(opened.archive->Database());
  ASSERT_TRUE(stored.exec(QStringLiteral("SELECT frame FROM beacons ORDER BY id")));
  std::vector<std::string> archived;
  while (stored.next()) archived.push_back(stored.value(0).toByteArray().toStdString());
  EXPECT_TRUE(archived == heard) << archived.size() << " beacons stored of " << heard.size();
  QSqlQuery row(opened.archive->Database());
  ASSERT_TRUE(row.exec(QStringLiteral("SELECT new_beacons, beacons, complete FROM captures")) && row.next());
  EXPECT_EQ(row.value(0).toLongLong(), 60);
  EXPECT_EQ(row.value(1).toLongLong(), 60);
  EXPECT_EQ(row.value(2).toInt(), 1);
}

}  // namespace
}  // namespace qib2
