// The archive on SQLite and on a real PostgreSQL server, through the same cases: captures that
// share beacons give each beacon once in FCPU-time order with the capture CSV's very lines; a
// capture imported again adds nothing; a killed import leaves whole batches and is completed by
// the next; what is not an archive (or is a newer one) is refused untouched; two writers at once
// both succeed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <algorithm>
#include <csignal>
#include <map>
#include <set>
#include <random>
#include <sstream>

#include "archive/archive.h"
#include "archive/archive_captures.h"
#include "archive/archive_export.h"
#include "archive/archive_import.h"
#include "archive/archive_sink.h"
#include "support/archive_backend.h"
#include "decode_program.h"
#include "beacon/channel_table.h"
#include "beacon/decode.h"
#include "bytes/little_endian.h"
#include "gen_capture/capture_generator.h"
#include "support/child_process.h"
#include "store/beacon_store.h"
#include "support/beacon_bytes.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

using archivetest::ArchivePlace;
using archivetest::Backend;
using livetest::Generated;
using test::Bytes;

// The frames of a generated capture, each with its FENDs.
std::vector<Bytes> SplitFrames(const std::string& capture) {
  std::vector<Bytes> frames;
  std::size_t i = capture.find('\xC0');
  while (i != std::string::npos) {
    const std::size_t j = capture.find('\xC0', i + 1);
    if (j == std::string::npos) break;
    if (j > i + 1)
      frames.emplace_back(capture.begin() + static_cast<std::ptrdiff_t>(i), capture.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    i = j > i + 1 ? capture.find('\xC0', j + 1) : j;
  }
  return frames;
}

// A UI frame of another station, which no load takes for a beacon.
Bytes OtherStationFrame(std::mt19937_64& random) {
  std::vector<std::uint8_t> info(228);
  for (std::uint8_t& b : info) b = static_cast<std::uint8_t>(random());
  gen::FrameAddress address;
  address.source = {"DL9XYZ", 7};
  return gen::FrameWithKiss(gen::MakeUiFramePositions(address, {}, info));
}

// frames[first, last) with another station's frame after every fifth.
std::string Part(const std::vector<Bytes>& frames, std::size_t first, std::size_t last, std::mt19937_64& random) {
  std::string out;
  for (std::size_t i = first; i < last; ++i) {
    out.append(frames[i].begin(), frames[i].end());
    if (i % 5 == 0) {
      const Bytes other = OtherStationFrame(random);
      out.append(other.begin(), other.end());
    }
  }
  return out;
}

std::vector<std::string> Lines(const std::string& csv) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < csv.size()) {
    const std::size_t end = csv.find("\r\n", start);
    lines.push_back(csv.substr(start, end - start + 2));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

std::string Key(const BeaconFrame& frame) { return {frame.begin(), frame.end()}; }

using archivetest::Decode;
using archivetest::ProgramRun;

class ArchiveTest : public archivetest::BackendTest {
 protected:
  std::unique_ptr<Archive> Open(Archive::Access access = Archive::Access::kWrite) {
    Archive::Opened opened = Archive::Open(place_->Location(), access);
    EXPECT_TRUE(opened.archive) << opened.error.toStdString();
    return std::move(opened.archive);
  }

  std::int64_t Count(const QString& sql) {
    const std::unique_ptr<Archive> archive = Open(Archive::Access::kRead);
    if (!archive) return -1;
    QSqlQuery query(archive->Database());
    if (!query.exec(sql) || !query.next()) return -1;
    return query.value(0).toLongLong();
  }

  test::TempDir dir_;
  const TextFormats formats_{test::CLocale()};
};

TEST_P(ArchiveTest, SharedBeaconsExportOnceInFcpuOrderWithTheCaptureCsvLines) {
  const std::uint64_t seed = std::random_device{}();
  SCOPED_TRACE("capture seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  const std::string whole = Generated(seed, 1500);
  const std::vector<Bytes> frames = SplitFrames(whole);
  const std::size_t n = frames.size();
  const QString first = dir_.Write(QStringLiteral("first.kss"), Part(frames, 0, n * 6 / 10, random));
  const QString second = dir_.Write(QStringLiteral("second.kss"), Part(frames, n * 4 / 10, n, random));

  // What the capture CSV writes for each beacon of the whole capture.
  const QString whole_path = dir_.Write(QStringLiteral("whole.kss"), whole);
  BeaconStore whole_store;
  CaptureLoader loader;
  BeaconSink* const whole_sinks[] = {&whole_store};
  ASSERT_TRUE(LoadCapture(loader, whole_path, formats_, whole_sinks).csv.written);
  const std::vector<std::string> whole_lines = Lines(test::ReadAll(dir_.Path(QStringLiteral("whole.csv"))));
  ASSERT_EQ(static_cast<std::int64_t>(whole_lines.size()), whole_store.BeaconCount() + 1);
  std::map<std::string, std::string> line_of;
  for (std::int64_t i = 1; i <= whole_store.BeaconCount(); ++i)
    line_of.emplace(Key(*whole_store.Frame(i)), whole_lines[static_cast<std::size_t>(i)]);

  // Each distinct beacon once, first heard first, then in FCPU-time order.
  struct Expected {
    std::int32_t fcpu;
    std::string line;
  };
  std::vector<Expected> expected;
  std::map<std::string, bool> seen;
  std::int64_t repeats_in_second = 0;
  const std::unique_ptr<Archive> archive = Open();
  ASSERT_TRUE(archive);
  for (const QString& capture : {first, second}) {
    std::int64_t repeats = 0;
    BeaconCallback note([&](std::int64_t, const BeaconFrame& frame) {
      if (!seen.emplace(Key(frame), true).second) {
        ++repeats;
        return;
      }
      expected.push_back({DecodeFcpuTime(frame), line_of.at(Key(frame))});
    });
    BeaconSink* const sinks[] = {&note};
    const ImportResult result = ImportCapture(*archive, loader, capture, formats_, QStringLiteral("DL1AA"), sinks);
    ASSERT_EQ(result.load.status, LoadStatus::kDone);
    EXPECT_TRUE(result.archive_error.isEmpty()) << result.archive_error.toStdString();
    EXPECT_TRUE(result.load.csv.written);
    EXPECT_EQ(result.repeats, repeats);
    EXPECT_EQ(result.new_beacons + result.repeats, result.load.tally.beacons);
    repeats_in_second = repeats;
  }
  EXPECT_GT(repeats_in_second, 100) << "the captures must share beacons";
  std::stable_sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) { return a.fcpu < b.fcpu; });

  const QString out = dir_.Path(QStringLiteral("export.csv"));
  const ArchiveExport all = ExportArchiveCsv(*archive, {}, out, formats_);
  ASSERT_TRUE(all.csv.written) << all.csv.error.toStdString();
  const std::vector<std::string> exported = Lines(test::ReadAll(out));
  ASSERT_EQ(exported.size(), expected.size() + 1);
  EXPECT_EQ(exported[0], whole_lines[0]);
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(exported[i + 1], expected[i].line) << "beacon " << i + 1;

  // A range keeps exactly the beacons whose FCPU time lies in it, ends included.
  const FcpuRange range{expected[expected.size() / 4].fcpu, expected[expected.size() / 2].fcpu};
  std::vector<std::string> in_range{whole_lines[0]};
  for (const Expected& e : expected) {
    if (e.fcpu >= *range.from && e.fcpu <= *range.to) in_range.push_back(e.line);
  }
  ASSERT_TRUE(ExportArchiveCsv(*archive, range, out, formats_).csv.written);
  EXPECT_EQ(Lines(test::ReadAll(out)), in_range);
}

TEST_P(ArchiveTest, CaptureImportedAgainAddsNothingAndSaysSo) {
  const QString capture = dir_.Write(QStringLiteral("pass.kss"), Generated(11, 400));
  const ProgramRun first =
      Decode({QStringLiteral("--archive"), place_->Address(), QStringLiteral("--station"), QStringLiteral("DL1AA"), capture});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_NE(first.out.find("400 new in"), std::string::npos) << first.out;
  const ProgramRun again = Decode({QStringLiteral("--archive"), place_->Address(), capture});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_NE(again.out.find("nothing added"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("CSV written"), std::string::npos) << again.out;
  EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM beacons")), 400);
  EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM captures")), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM captures WHERE station = 'DL1AA' AND complete = 1 AND beacons = 400")), 1);
}

// A beacon is a repeat exactly when its 245 bytes equal a stored one's, whether it comes in the
// same store or a later one, in a statement of many rows or alone; a frame that differs anywhere,
// its FCPU time included or not, is stored as a beacon of its own, with its own fields.
TEST_P(ArchiveTest, SinkStoresEachDistinctFrameOnceWithItsFields) {
  const std::size_t time_at = static_cast<std::size_t>(ChannelAt(1).field.pos - 1);
  const std::size_t reset_at = static_cast<std::size_t>(ChannelAt(3).field.pos - 1);
  // Frame k of a case: its base frame with the FCPU time moved on by time[k] and, when flip[k],
  // the reset count and the last byte changed.
  struct Case {
    const char* name;
    std::vector<int> time;
    std::vector<bool> flip;
    std::size_t batch;
    std::int64_t new_beacons;
  };
  const auto repeated = [](int distinct, int count) {
    std::vector<int> times;
    for (int i = 0; i < count; ++i) times.push_back(i % distinct);
    return times;
  };
  const auto pairs = [](int count) {
    std::vector<int> times;
    for (int i = 0; i < count; ++i) times.push_back(i / 2);
    return times;
  };
  const Case cases[] = {
      {"the same bytes twice in one store", {0, 0}, {}, 10, 1},
      {"the same bytes in a later store", {0, 1, 0}, {}, 2, 2},
      {"the same FCPU time, other bytes", {0, 0, 0}, {false, true, false}, 10, 2},
      {"another FCPU time, the other bytes equal", {0, 1}, {}, 10, 2},
      {"repeats of earlier stores among many rows", repeated(70, 100), {}, 64, 70},
      {"repeats side by side within a statement", pairs(80), {}, 80, 40},
  };

  const std::unique_ptr<Archive> archive = Open();
  ASSERT_TRUE(archive);
  std::mt19937_64 random(7);
  std::vector<BeaconFrame> first_heard;
  std::vector<std::int64_t> capture_of;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BeaconFrame base;
    for (std::uint8_t& b : base) b = static_cast<std::uint8_t>(random());
    const CaptureStart start =
        StartCapture(*archive, {.path = QString::fromLatin1(c.name), .size = 0, .content_hash = {}, .station = {}});
    ASSERT_TRUE(start.error.isEmpty()) << start.error.toStdString();
    ArchiveSink sink(*archive, start.id, c.batch);
    std::set<std::string> seen;
    for (std::size_t k = 0; k < c.time.size(); ++k) {
      BeaconFrame frame = base;
      const std::uint32_t time = LittleEndian32(base.data() + time_at) + static_cast<std::uint32_t>(c.time[k]);
      for (std::size_t b = 0; b < 4; ++b) frame[time_at + b] = static_cast<std::uint8_t>(time >> (8 * b));
      if (k < c.flip.size() && c.flip[k]) {
        frame[reset_at] ^= 0x01;
        frame.back() ^= 0x80;
      }
      if (seen.insert(Key(frame)).second) {
        first_heard.push_back(frame);
        capture_of.push_back(start.id);
      }
      sink.Add(static_cast<std::int64_t>(k) + 1, frame);
    }
    ASSERT_TRUE(sink.Flush()) << sink.Error().toStdString();
    EXPECT_EQ(sink.NewBeacons(), c.new_beacons);
    EXPECT_EQ(sink.Repeats(), static_cast<std::int64_t>(c.time.size()) - c.new_beacons);
  }

  QSqlQuery stored(archive->Database());
  ASSERT_TRUE(stored.exec(QStringLiteral("SELECT frame, fcpu_time, reset_count, capture_id FROM beacons ORDER BY id")))
      << SqlError(stored).toStdString();
  std::size_t i = 0;
  for (; stored.next(); ++i) {
    ASSERT_LT(i, first_heard.size());
    const QByteArray frame = stored.value(0).toByteArray();
    EXPECT_EQ(std::string(frame.constData(), static_cast<std::size_t>(frame.size())), Key(first_heard[i])) << "beacon " << i;
    EXPECT_EQ(stored.value(1).toLongLong(), DecodeFcpuTime(first_heard[i])) << "beacon " << i;
    EXPECT_EQ(stored.value(2).toLongLong(), static_cast<std::int32_t>(LittleEndian32(first_heard[i].data() + reset_at)))
        << "beacon " << i;
    EXPECT_EQ(stored.value(3).toLongLong(), capture_of[i]) << "beacon " << i;
  }
  EXPECT_EQ(i, first_heard.size());
}

TEST_P(ArchiveTest, KilledImportLeavesWholeBatchesAndTheNextImportCompletesIt) {
  constexpr std::int64_t kBeacons = 35000;
  const QString capture = dir_.Write(QStringLiteral("long.kss"), Generated(21, kBeacons));
  const ArchiveLocation location = place_->Location();
  const int ended = test::RunInChild([&] {
    Archive::Opened opened = Archive::Open(location, Archive::Access::kWrite);
    if (!opened.archive) return 3;
    CaptureLoader loader;
    const TextFormats formats(test::CLocale());
    BeaconCallback kill([](std::int64_t n, const BeaconFrame&) {
      if (n == 25000) std::raise(SIGKILL);
    });
    BeaconSink* const sinks[] = {&kill};
    ImportCapture(*opened.archive, loader, capture, formats, {}, sinks);
    return 4;
  });
  ASSERT_EQ(ended, 128 + SIGKILL);
  // The first batch was committed before the second was handed to the writer; the second may
  // have been committed too, or not at all, but never in part, nor its receptions apart from it.
  const std::int64_t stored = Count(QStringLiteral("SELECT count(*) FROM beacons"));
  EXPECT_TRUE(stored == static_cast<std::int64_t>(kArchiveBatch) || stored == static_cast<std::int64_t>(2 * kArchiveBatch))
      << stored;
  EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM receptions")), stored);
  EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM captures WHERE complete = 0")), 1);
  if (GetParam() == Backend::kSqlite) {
    const std::unique_ptr<Archive> archive = Open(Archive::Access::kRead);
    QSqlQuery check(archive->Database());
    ASSERT_TRUE(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
    EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
  }

  // The batches stored before the kill are counted with them, as they were committed.
  EXPECT_EQ(Count(QStringLiteral("SELECT new_beacons FROM captures")), stored);

  const ProgramRun again = Decode({QStringLiteral("--archive"), place_->Address(), capture});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM beacons")), kBeacons);
  EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM captures")), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM captures WHERE complete = 1")), 1);
  // Every beacon the capture brought, whichever import stored it.
  EXPECT_EQ(Count(QStringLiteral("SELECT new_beacons FROM captures")), kBeacons);
  EXPECT_EQ(Count(QStringLiteral("SELECT beacons FROM captures")), kBeacons);
}

// The FCPU clock is a signed 32-bit count: every value of it, before 1970 and at both ends, is
// stored, counted as new and exported in time order, none left behind.
TEST_P(ArchiveTest, BeaconsAtEveryEndOfTheFcpuClockAreStoredAndExported) {
  const std::int32_t times[] = {INT32_MAX, 0, INT32_MIN, -1, 1, INT32_MAX - 1, INT32_MIN + 1};
  std::vector<test::BeaconBytes> beacons;
  for (const std::int32_t time : times)
    beacons.push_back(test::NumberedBeacon(static_cast<int>(beacons.size()) + 1).I32(ChannelAt(1).field.pos, time));
  const QString capture = dir_.Write(QStringLiteral("clock.kss"), test::Capture(beacons));
  const std::unique_ptr<Archive> archive = Open();
  ASSERT_TRUE(archive);
  CaptureLoader loader;
  const ImportResult result = ImportCapture(*archive, loader, capture, formats_, {}, {});
  ASSERT_EQ(result.load.status, LoadStatus::kDone);
  EXPECT_TRUE(result.archive_error.isEmpty()) << result.archive_error.toStdString();
  EXPECT_EQ(result.new_beacons, std::ssize(times));

  std::vector<std::int32_t> read;
  BeaconCallback note([&read](std::int64_t, const BeaconFrame& frame) { read.push_back(DecodeFcpuTime(frame)); });
  EXPECT_TRUE(ReadArchive(*archive, {}, note).error.isEmpty());
  std::vector<std::int32_t> sorted(std::begin(times), std::end(times));
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(read, sorted);
  const ArchiveExport exported = ExportArchiveCsv(*archive, {}, dir_.Path(QStringLiteral("clock-export.csv")), formats_);
  ASSERT_TRUE(exported.csv.written) << exported.csv.error.toStdString();
  EXPECT_EQ(exported.beacons, std::ssize(times));
}

// What a load refuses at once (not a regular file) an import refuses the same way, before it
// reads a byte of it or writes a row: a device that never ends and a FIFO would otherwise be read
// for ever, and a FIFO's bytes belong to its reader.
TEST_P(ArchiveTest, ImportRefusesWhatIsNotARegularFileAsALoadDoesAndWritesNothing) {
  const QString fifo = dir_.Path(QStringLiteral("tnc.fifo"));
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  const QString fed_fifo = dir_.Path(QStringLiteral("fed.fifo"));
  ASSERT_EQ(mkfifo(fed_fifo.toLocal8Bit().constData(), 0600), 0);
  // Held open for writing (and reading, so that the open does not wait) with a capture inside.
  const int writer = open(fed_fifo.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::string waiting = Generated(51, 20);
  ASSERT_LT(waiting.size(), 65536u);
  ASSERT_EQ(write(writer, waiting.data(), waiting.size()), static_cast<ssize_t>(waiting.size()));

  struct Case {
    const char* name;
    QString path;
  };
  const Case cases[] = {
      {"an endless device", QStringLiteral("/dev/zero")},
      {"a device of random bytes", QStringLiteral("/dev/urandom")},
      {"a FIFO without a writer", fifo},
      {"a FIFO with a writer and bytes in it", fed_fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun load = Decode({c.path}, std::chrono::seconds(20));
    ASSERT_EQ(load.exit_code, 1) << load.err;
    ASSERT_NE(load.err.find("not a regular file"), std::string::npos) << load.err;
    const ProgramRun import = Decode({QStringLiteral("--archive"), place_->Address(), c.path}, std::chrono::seconds(20));
    EXPECT_EQ(import.exit_code, 1) << import.out;
    EXPECT_EQ(import.err, load.err);
    EXPECT_EQ(import.out, "");
  }
  EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM captures")), 0);
  EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM beacons")), 0);
  std::string left(waiting.size() + 1, '\0');
  EXPECT_EQ(read(writer, left.data(), left.size()), static_cast<ssize_t>(waiting.size()));
  left.resize(waiting.size());
  EXPECT_TRUE(left == waiting) << "the FIFO's bytes were taken";
  close(writer);
}

TEST_P(ArchiveTest, TwoWritersAtOnceBothSucceed) {
  const QString one = dir_.Write(QStringLiteral("one.kss"), Generated(31, 30000));
  const QString two = dir_.Write(QStringLiteral("two.kss"), Generated(32, 30000));
  // Both create the archive as well: neither finds it there when it starts.
  QProcess writers[2];
  const QString captures[2] = {one, two};
  for (int i = 0; i < 2; ++i)
    writers[i].start(QStringLiteral(QIB2_DECODE_PROGRAM), {QStringLiteral("--archive"), place_->Address(), captures[i]});
  for (QProcess& writer : writers) {
    ASSERT_TRUE(writer.waitForFinished(120000));
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
  }
  EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM beacons")), 60000);
  EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM captures WHERE complete = 1")), 2);
}

// Each refusal leaves the database exactly as it was.
TEST_P(ArchiveTest, RefusesWhatIsNotAnArchiveAndLeavesItUntouched) {
  struct Case {
    const char* name;
    std::vector<const char*> setup;  // statements that make the database what it is
    const char* message;
    bool sqlite_only = false;
  };
  const std::vector<Case> cases = {
      {"another program's database", {"CREATE TABLE notes (body TEXT)", "INSERT INTO notes VALUES ('x')"}, "not a QIB-2 archive"},
      {"a newer archive", {}, "newer version"},
      {"a database of one view", {"CREATE VIEW answer AS SELECT 42 AS value"}, "not a QIB-2 archive"},
      {"a database marked by its program", {"PRAGMA user_version = 3"}, "not a QIB-2 archive", true},
      {"a database with a program's id", {"PRAGMA application_id = 1234567"}, "not a QIB-2 archive", true},
      {"another program's WAL database",
       {"PRAGMA journal_mode = WAL", "CREATE TABLE notes (body TEXT)"},
       "not a QIB-2 archive",
       true},
  };
  for (const Case& c : cases) {
    if (c.sqlite_only && GetParam() != Backend::kSqlite) continue;
    SCOPED_TRACE(c.name);
    QString why;
    place_ = ArchivePlace::Make(GetParam(), why);
    ASSERT_TRUE(place_) << why.toStdString();
    if (c.setup.empty()) {
      ASSERT_TRUE(Open());
      ASSERT_TRUE(place_->Execute(
          QStringLiteral("UPDATE qib2_archive SET value = '%1' WHERE name = 'schema'").arg(kArchiveSchemaVersion + 1), why))
          << why.toStdString();
    }
    for (const char* sql : c.setup) ASSERT_TRUE(place_->Execute(QString::fromLatin1(sql), why)) << why.toStdString();
    const std::string before = GetParam() == Backend::kSqlite ? test::ReadAll(place_->Location().path) : std::string();

    for (const Archive::Access access : {Archive::Access::kWrite, Archive::Access::kRead}) {
      const Archive::Opened opened = Archive::Open(place_->Location(), access);
      EXPECT_FALSE(opened.archive);
      EXPECT_TRUE(opened.error.contains(QLatin1String(c.message))) << opened.error.toStdString();
    }
    const QString capture = dir_.Write(QStringLiteral("pass.kss"), Generated(41, 20));
    const ProgramRun run = Decode({QStringLiteral("--archive"), place_->Address(), capture});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (GetParam() == Backend::kSqlite) {
      EXPECT_EQ(test::ReadAll(place_->Location().path), before);
      // Nothing appears beside another program's database, nor beside a newer archive.
      EXPECT_EQ(test::FilesIn(QFileInfo(place_->Location().path).absolutePath()),
                QStringList{QFileInfo(place_->Location().path).fileName()});
    } else {
      EXPECT_EQ(place_->Execute(QStringLiteral("SELECT 1 FROM beacons LIMIT 1"), why), c.setup.empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveTest, archivetest::kBothBackends, archivetest::BackendName);

// A file that is no database at all: SQLite opens any file, so only its first read tells.
TEST(ArchiveFileTest, RefusesAFileThatIsNoDatabaseAndLeavesItUntouched) {
  test::TempDir dir;
  const std::string text = "FCPU_Time;not a database\r\n";
  const QString path = dir.Write(QStringLiteral("notes.csv"), text);
  for (const Archive::Access access : {Archive::Access::kWrite, Archive::Access::kRead}) {
    const Archive::Opened opened = Archive::Open(*ParseArchiveLocation(path).location, access);
    EXPECT_FALSE(opened.archive);
    EXPECT_TRUE(opened.error.contains(QLatin1String("not a QIB-2 archive"))) << opened.error.toStdString();
  }
  EXPECT_EQ(test::ReadAll(path), text);
  EXPECT_EQ(test::FilesIn(dir.Path(QStringLiteral("."))), QStringList{QStringLiteral("notes.csv")});
}

// What holds nothing of anyone's becomes an archive: an empty file, or a database whose only
// table went again.
TEST(ArchiveFileTest, TakesAnEmptyFileOrAnEmptyDatabase) {
  test::TempDir dir;
  const QString empty_file = dir.Write(QStringLiteral("empty.db"), std::string());
  const QString empty_database = dir.Path(QStringLiteral("dropped.db"));
  {
    ArchiveLocation location;
    location.path = empty_database;
    QSqlDatabase db = AddArchiveDatabase(location, QStringLiteral("empty-database"));
    ASSERT_TRUE(db.open());
    QSqlQuery(db).exec(QStringLiteral("CREATE TABLE gone (x)"));
    QSqlQuery(db).exec(QStringLiteral("DROP TABLE gone"));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("empty-database"));
  ASSERT_TRUE(IsSqliteFile(empty_database));
  for (const QString& path : {empty_file, empty_database}) {
    SCOPED_TRACE(path.toStdString());
    const Archive::Opened opened = Archive::Open(*ParseArchiveLocation(path).location, Archive::Access::kWrite);
    ASSERT_TRUE(opened.archive) << opened.error.toStdString();
  }
}

TEST(ArchiveLocationTest, APasswordInTheAddressIsRefusedWithoutRepeatingIt) {
  const ParsedArchiveLocation parsed = ParseArchiveLocation(QStringLiteral("postgresql://club:s3cret@127.0.0.1:5432/passes"));
  EXPECT_FALSE(parsed.location);
  EXPECT_FALSE(parsed.error.contains(QLatin1String("s3cret")));
  EXPECT_TRUE(parsed.error.contains(QLatin1String("PGPASSWORD")));

  const ArchiveLocation club = *ParseArchiveLocation(QStringLiteral("postgresql://club@127.0.0.1:6543/passes")).location;
  EXPECT_TRUE(club.IsPostgres());
  EXPECT_EQ(club.port, 6543);
  EXPECT_EQ(club.database, QStringLiteral("passes"));
  for (const char* bad : {"postgresql://127.0.0.1", "postgresql://club@/passes", "postgresql://club@127.0.0.1/a/b"}) {
    EXPECT_FALSE(ParseArchiveLocation(QString::fromLatin1(bad)).location) << bad;
  }
}

// Whatever an address looks like, its password is never said back: one in any case of letters or
// with blanks around it is still an address; a near miss is no file path either.
TEST(ArchiveLocationTest, NearMissAddressesAreNeverTakenForFilesNorRepeated) {
  struct Case {
    const char* text;
    enum { kRefused, kPostgres, kFile } is;
  };
  const Case cases[] = {
      {"POSTGRESQL://club:s3cret@127.0.0.1/passes", Case::kRefused},
      {"  postgresql://club:s3cret@127.0.0.1/passes", Case::kRefused},
      {"Postgres://club:s3cret@127.0.0.1/passes\n", Case::kRefused},
      {"postgresql:/club:s3cret@127.0.0.1/passes", Case::kRefused},
      {"postgres:club:s3cret@127.0.0.1/passes", Case::kRefused},
      {"postgresq://club:s3cret@127.0.0.1/passes", Case::kRefused},
      {"mysql://club:s3cret@127.0.0.1/passes", Case::kRefused},
      {"postgresql://club:s3cret@127.0.0.1:bad/passes", Case::kRefused},
      {" POSTGRESQL://club@127.0.0.1/passes ", Case::kPostgres},
      {"passes:2013.db", Case::kFile},
      {"./club:s3cret@host/passes.db", Case::kFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedArchiveLocation parsed = ParseArchiveLocation(QString::fromLatin1(c.text));
    EXPECT_EQ(parsed.location.has_value(), c.is != Case::kRefused);
    EXPECT_FALSE(parsed.error.contains(QLatin1String("s3cret"))) << parsed.error.toStdString();
    if (parsed.location) {
      EXPECT_EQ(parsed.location->IsPostgres(), c.is == Case::kPostgres);
      if (c.is == Case::kPostgres) {
        EXPECT_EQ(parsed.location->Display(), QStringLiteral("postgresql://club@127.0.0.1:5432/passes"));
      }
    }
  }

  // The command says no more than the parser: nothing of the password, no file made of it.
  test::TempDir dir;
  const QString capture = dir.Write(QStringLiteral("pass.kss"), Generated(91, 3));
  for (const char* address : {"postgres:club:s3cret@127.0.0.1/passes", " POSTGRESQL://club:s3cret@127.0.0.1/passes"}) {
    SCOPED_TRACE(address);
    for (const QStringList& rest :
         {QStringList{capture}, QStringList{QStringLiteral("--export-csv"), dir.Path(QStringLiteral("out.csv"))}}) {
      const ProgramRun run = Decode(QStringList{QStringLiteral("--archive"), QString::fromLatin1(address)} + rest);
      EXPECT_EQ(run.exit_code, 2) << run.err;
      EXPECT_EQ((run.out + run.err).find("s3cret"), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(test::FilesIn(dir.Path(QStringLiteral("."))), QStringList{QStringLiteral("pass.kss")});
}

}  // namespace
}  // namespace qib2
