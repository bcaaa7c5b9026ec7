// Every reception of a beacon, on SQLite and on PostgreSQL: each station and each capture or live
// reception that heard it is one, with its reception time where a timestamp frame gave one; the
// same capture imported again, or an import carried on after a stop, adds none twice. An archive
// of the schema before receptions is brought up to date on its first opening for writing, all it
// holds kept, and its beacons' first captures become their receptions; an upgrade that fails
// changes nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "archive/archive.h"
#include "archive/archive_export.h"
#include "archive/archive_import.h"
#include "archive/archive_receptions.h"
#include "archive/reception_archive.h"
#include "archive/station_times.h"
#include "decode_program.h"
#include "frames/kiss_timestamp.h"
#include "share/share_settings_file.h"
#include "support/archive_backend.h"
#include "support/beacon_bytes.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

using archivetest::Backend;

ReceptionTime At(std::int64_t ms) { return ReceptionTime(std::chrono::milliseconds(ms)); }

// A beacon of a capture: numbered as NumberedBeacon, with the time of the timestamp frame before
// it, when it has one.
struct Heard {
  int beacon;
  std::optional<std::int64_t> ms;
};

std::string CaptureOf(const std::vector<Heard>& heard) {
  std::vector<std::uint8_t> bytes;
  for (const Heard& h : heard) {
    if (h.ms) AppendKissTimestamp(At(*h.ms), bytes);
    const test::Bytes kiss = test::NumberedBeacon(h.beacon).Kiss();
    bytes.insert(bytes.end(), kiss.begin(), kiss.end());
  }
  return {bytes.begin(), bytes.end()};
}

// A reception as the test states it: the time, the station and the capture's file name.
struct Seen {
  std::optional<std::int64_t> ms;
  QString station;
  QString source;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
  *out << "{" << (seen.ms ? std::to_string(*seen.ms) : std::string("no time")) << ", '" << seen.station.toStdString() << "', "
       << seen.source.toStdString() << "}";
}

// Four stations' captures of beacons 1 to 6, time t on, some beacons without a time.
struct Step {
  const char* name;
  std::vector<Heard> heard;
  QString station;
  bool already_imported = false;
};
constexpr std::int64_t kT = 1'362'925'325'000;
std::vector<Step> FourStations() {
  const std::int64_t t = kT;
  return {
      {"dl1aa-1.kss", {{1, t + 100}, {2, t + 200}, {3, t + 300}}, QStringLiteral("DL1AA")},
      // Heard a moment earlier by another station, one beacon without a time.
      {"dl2bb-1.kss", {{2, t + 150}, {3, std::nullopt}, {4, t + 400}}, QStringLiteral("DL2BB")},
      // The first station again in another capture: beacon 3 twice, once without a time.
      {"dl1aa-2.kss", {{3, std::nullopt}, {3, t + 900}, {5, std::nullopt}}, QStringLiteral("DL1AA")},
      {"nocall.kss", {{6, t + 600}}, QString()},
      // The very same bytes again, under another name and another station: nothing new.
      {"dl1aa-1-copy.kss", {{1, t + 100}, {2, t + 200}, {3, t + 300}}, QStringLiteral("DL9ZZ"), true},
      {"dl1aa-1.kss", {{1, t + 100}, {2, t + 200}, {3, t + 300}}, QStringLiteral("DL1AA"), true},
  };
}

// Every beacon handed over, with its number and time.
struct TimesSink final : BeaconSink {
  void Add(std::int64_t number, const BeaconFrame& frame) override { AddReceived(number, frame, std::nullopt); }
  void AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) override {
    numbers.push_back(number);
    frames.push_back(frame);
    times.push_back(received ? std::optional<std::int64_t>(received->time_since_epoch().count()) : std::nullopt);
  }
  std::vector<std::int64_t> numbers;
  std::vector<BeaconFrame> frames;
  std::vector<std::optional<std::int64_t>> times;
};

class ReceptionsTest : public archivetest::BackendTest {
 protected:
  std::unique_ptr<Archive> Open(Archive::Access access = Archive::Access::kWrite) {
    Archive::Opened opened = Archive::Open(place_->Location(), access);
    EXPECT_TRUE(opened.archive) << opened.error.toStdString();
    return std::move(opened.archive);
  }

  ImportResult Import(Archive& archive, const QString& capture, const QString& station, const LoadOptions& options = {}) {
    CaptureLoader loader;
    return ImportCapture(archive, loader, capture, formats_, station, {}, options);
  }

  // The receptions of beacon n, their sources named by file name as the captures were written.
  std::vector<Seen> ReceptionsOf(Archive& archive, int n) {
    const BeaconReceptions read = ReadReceptions(archive, test::NumberedBeacon(n).Positions());
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    std::vector<Seen> seen;
    for (const BeaconReception& r : read.receptions) {
      seen.push_back({r.received ? std::optional<std::int64_t>(r.received->time_since_epoch().count()) : std::nullopt, r.station,
                      r.source.section(QLatin1Char('/'), -1)});
    }
    return seen;
  }

  void ImportAll(Archive& archive, const std::vector<Step>& steps) {
    for (const Step& import : steps) {
      SCOPED_TRACE(import.name);
      const QString path = dir_.Write(QString::fromLatin1(import.name), CaptureOf(import.heard));
      const ImportResult result = Import(archive, path, import.station);
      ASSERT_EQ(result.load.status, LoadStatus::kDone);
      EXPECT_TRUE(result.archive_error.isEmpty()) << result.archive_error.toStdString();
      EXPECT_EQ(result.already_imported, import.already_imported);
    }
  }

  std::int64_t Number(Archive& archive, const QString& sql) {
    QSqlQuery query(archive.Database());
    if (!query.exec(sql) || !query.next()) {
      ADD_FAILURE() << sql.toStdString() << ": " << SqlError(query).toStdString();
      return -1;
    }
    return query.value(0).toLongLong();
  }

  test::TempDir dir_;
  const TextFormats formats_{test::CLocale()};
};

TEST_P(ReceptionsTest, EveryStationAndCaptureThatHeardABeaconIsAReceptionOfIt) {
  const std::int64_t t = kT;
  const std::unique_ptr<Archive> archive = Open();
  ASSERT_TRUE(archive);
  ImportAll(*archive, FourStations());

  const QString a1 = QStringLiteral("dl1aa-1.kss"), b1 = QStringLiteral("dl2bb-1.kss"), a2 = QStringLiteral("dl1aa-2.kss");
  const QString dl1aa = QStringLiteral("DL1AA"), dl2bb = QStringLiteral("DL2BB");
  // Earliest first; those without a time last, in the order stored.
  const std::map<int, std::vector<Seen>> expected = {
      {1, {{t + 100, dl1aa, a1}}},
      {2, {{t + 150, dl2bb, b1}, {t + 200, dl1aa, a1}}},
      {3, {{t + 300, dl1aa, a1}, {t + 900, dl1aa, a2}, {std::nullopt, dl2bb, b1}, {std::nullopt, dl1aa, a2}}},
      {4, {{t + 400, dl2bb, b1}}},
      {5, {{std::nullopt, dl1aa, a2}}},
      {6, {{t + 600, QString(), QStringLiteral("nocall.kss")}}},
      {7, {}},
  };
  for (const auto& [n, seen] : expected) EXPECT_EQ(ReceptionsOf(*archive, n), seen) << "beacon " << n;
  EXPECT_EQ(Number(*archive, QStringLiteral("SELECT count(*) FROM receptions")), 10);
  EXPECT_EQ(archive->BeaconCount(), 6);
}

// What a station shares from an archive: its own earliest time of each beacon, or none; never a
// time another station gave. Receptions stored without a station are taken as its own.
TEST_P(ReceptionsTest, AStationsTimesAreItsOwnEarliestInTheWindowsOrder) {
  const std::int64_t t = kT;
  const std::unique_ptr<Archive> archive = Open();
  ASSERT_TRUE(archive);
  ImportAll(*archive, FourStations());
  struct Case {
    QString station;
    std::vector<std::optional<std::int64_t>> times;  // of beacons 1 to 6, numbered 1 to 6
  };
  const Case cases[] = {
      {QStringLiteral("DL1AA"), {t + 100, t + 200, t + 300, std::nullopt, std::nullopt, t + 600}},
      {QStringLiteral("DL2BB"), {std::nullopt, t + 150, std::nullopt, t + 400, std::nullopt, t + 600}},
      {QStringLiteral("DL9ZZ"), {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, t + 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station.toStdString());
    TimesSink sink;
    EXPECT_EQ(ReadStationTimes(*archive, c.station, sink), QString());
    EXPECT_EQ(sink.times, c.times);
    ASSERT_EQ(sink.frames.size(), 6U);
    for (int n = 1; n <= 6; ++n) {
      EXPECT_EQ(sink.numbers[static_cast<std::size_t>(n - 1)], n);
      EXPECT_EQ(sink.frames[static_cast<std::size_t>(n - 1)], test::NumberedBeacon(n).Positions()) << "beacon " << n;
    }
  }
}

// A load stopped part of the way stores what it read; the import carried on reads the capture
// again from its start and adds only the receptions not stored yet, one per beacon heard.
TEST_P(ReceptionsTest, AnImportCarriedOnAfterAStopStoresEachReceptionOnce) {
  std::vector<Heard> heard;
  for (int n = 1; n <= 40; ++n) heard.push_back({n % 25 + 1, 1'362'925'325'000 + n * 1000});  // beacons 2..16 twice
  const QString path = dir_.Write(QStringLiteral("pass.kss"), CaptureOf(heard));
  const std::unique_ptr<Archive> archive = Open();
  ASSERT_TRUE(archive);
  LoadOptions stop_early;
  stop_early.yield_interval = std::chrono::milliseconds(0);
  stop_early.yield = [](const LoadProgress& at) { return at.beacons < 17; };
  const ImportResult stopped = Import(*archive, path, QStringLiteral("DL1AA"), stop_early);
  ASSERT_EQ(stopped.load.status, LoadStatus::kStopped);
  const std::int64_t stored_before = Number(*archive, QStringLiteral("SELECT count(*) FROM receptions"));
  EXPECT_GT(stored_before, 0);
  EXPECT_LT(stored_before, 40);

  const ImportResult rest = Import(*archive, path, QStringLiteral("DL1AA"));
  ASSERT_EQ(rest.load.status, LoadStatus::kDone);
  EXPECT_TRUE(rest.archive_error.isEmpty()) << rest.archive_error.toStdString();
  EXPECT_FALSE(rest.already_imported);
  EXPECT_EQ(Number(*archive, QStringLiteral("SELECT count(*) FROM receptions")), 40);
  EXPECT_EQ(Number(*archive, QStringLiteral("SELECT count(DISTINCT beacon_number) FROM receptions")), 40);
  EXPECT_EQ(Number(*archive, QStringLiteral("SELECT count(*) FROM receptions WHERE received_ms IS NULL")), 0);
  EXPECT_EQ(ReceptionsOf(*archive, 2).size(), 2u);
  EXPECT_EQ(archive->BeaconCount(), 25);
  EXPECT_TRUE(Import(*archive, path, QStringLiteral("DL1AA")).already_imported);
  EXPECT_EQ(Number(*archive, QStringLiteral("SELECT count(*) FROM receptions")), 40);
}

// A live reception's beacons are receptions of its own row, at the moment each arrived, with the
// reception's station; one that a store retried is there once.
TEST_P(ReceptionsTest, ALiveReceptionStoresEachBeaconAsHeardAtItsArrival) {
  const std::int64_t t = 1'700'000'000'000;
  {
    const std::unique_ptr<Archive> archive = Open();
    ASSERT_TRUE(archive);
    const QString path = dir_.Write(QStringLiteral("earlier.kss"), CaptureOf({{1, std::nullopt}}));
    ASSERT_TRUE(Import(*archive, path, QStringLiteral("DL1AA")).archive_error.isEmpty());
  }
  ReceptionArchive::Opened opened =
      ReceptionArchive::Open(place_->Location(), QStringLiteral("live 127.0.0.1:8001"), QStringLiteral("DL3CC"));
  ASSERT_TRUE(opened.archive) << opened.error.toStdString();
  opened.archive->AddReceived(1, test::NumberedBeacon(1).Positions(), At(t + 10));
  opened.archive->AddReceived(2, test::NumberedBeacon(2).Positions(), At(t + 20));
  opened.archive->AddReceived(3, test::NumberedBeacon(1).Positions(), At(t + 30));
  opened.archive->Add(4, test::NumberedBeacon(3).Positions());
  ASSERT_TRUE(opened.archive->Finish()) << opened.archive->Problem().toStdString();
  EXPECT_EQ(opened.archive->NewBeacons(), 2);
  EXPECT_EQ(opened.archive->Repeats(), 2);
  opened.archive.reset();

  const std::unique_ptr<Archive> archive = Open(Archive::Access::kRead);
  ASSERT_TRUE(archive);
  const QString live = QStringLiteral("live 127.0.0.1:8001");
  const QString dl3cc = QStringLiteral("DL3CC");
  EXPECT_EQ(
      ReceptionsOf(*archive, 1),
      (std::vector<Seen>{
          {t + 10, dl3cc, live}, {t + 30, dl3cc, live}, {std::nullopt, QStringLiteral("DL1AA"), QStringLiteral("earlier.kss")}}));
  EXPECT_EQ(ReceptionsOf(*archive, 2), (std::vector<Seen>{{t + 20, dl3cc, live}}));
  EXPECT_EQ(ReceptionsOf(*archive, 3), (std::vector<Seen>{{std::nullopt, dl3cc, live}}));
}

// The command stores --station when given, else the callsign saved with the sharing settings; a
// settings file it cannot read is said, and the import goes on without a station.
TEST_P(ReceptionsTest, TheCommandStoresTheSavedCallsignUnlessAStationIsGiven) {
  struct Case {
    const char* name;
    std::optional<QString> saved_callsign;  // none: no settings file
    const char* settings_text;              // instead of a saved file, when not null
    QStringList options;
    QString station;
    const char* warning;
    const char* settings_link = nullptr;  // instead of a saved file, a link there to a device or FIFO
  };
  const test::TempDir specials;
  const QString fifo = specials.Path(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const Case cases[] = {
      {"a saved callsign", QStringLiteral("DL1AA"), nullptr, {}, QStringLiteral("DL1AA"), nullptr},
      {"--station over a saved callsign",
       QStringLiteral("DL1AA"),
       nullptr,
       {QStringLiteral("--station"), QStringLiteral("DL2BB")},
       QStringLiteral("DL2BB"),
       nullptr},
      {"saved settings without a callsign", QString(), nullptr, {}, QString(), nullptr},
      {"no saved settings", std::nullopt, nullptr, {}, QString(), nullptr},
      {"a settings file that does not parse", std::nullopt, "{ not json", {}, QString(), "the saved sharing settings: "},
      {"/dev/zero for a settings file", std::nullopt, nullptr, {}, QString(), "it is a device, not a file", "/dev/zero"},
      {"a FIFO for a settings file", std::nullopt, nullptr, {}, QString(), "it is a FIFO, not a file", "fifo"},
  };
  int beacon = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir config;
    const QString settings = config.Path(QStringLiteral("qib2-decoder/sharing.json"));
    ASSERT_TRUE(QDir().mkpath(config.Path(QStringLiteral("qib2-decoder"))));
    if (c.saved_callsign) {
      ShareSettings saved;
      saved.callsign = *c.saved_callsign;
      QString error;
      ASSERT_TRUE(WriteShareSettings(settings, saved, error)) << error.toStdString();
    }
    if (c.settings_text) config.Write(QStringLiteral("qib2-decoder/sharing.json"), std::string(c.settings_text));
    if (c.settings_link) {
      const QString target =
          QLatin1String(c.settings_link) == QLatin1String("fifo") ? fifo : QString::fromLatin1(c.settings_link);
      ASSERT_TRUE(QFile::link(target, settings));
    }
    ++beacon;
    const QString capture = dir_.Write(QStringLiteral("pass%1.kss").arg(beacon), CaptureOf({{beacon, std::nullopt}}));
    const archivetest::ProgramRun run =
        archivetest::Decode(QStringList{QStringLiteral("--archive"), place_->Address()} + c.options + QStringList{capture},
                            std::chrono::seconds(60), config.Path(QStringLiteral(".")));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    if (c.warning) {
      EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
    const std::unique_ptr<Archive> archive = Open(Archive::Access::kRead);
    ASSERT_TRUE(archive);
    EXPECT_EQ(ReceptionsOf(*archive, beacon),
              (std::vector<Seen>{{std::nullopt, c.station, QStringLiteral("pass%1.kss").arg(beacon)}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ReceptionsTest, archivetest::kBothBackends, archivetest::BackendName);

// An archive as the program wrote it before it kept receptions: made by today's code, then the
// receptions table taken out and the schema set back, which leaves exactly the older tables.
class OlderArchiveTest : public ReceptionsTest {
 protected:
  void MakeOlderArchive() {
    const std::unique_ptr<Archive> archive = Open();
    ASSERT_TRUE(archive);
    const QString first = dir_.Write(QStringLiteral("first.kss"), CaptureOf({{1, 1000}, {2, 2000}, {3, 3000}}));
    ASSERT_TRUE(Import(*archive, first, QStringLiteral("DL1AA")).archive_error.isEmpty());
    // Cut short: carried on under the new schema.
    std::vector<Heard> long_pass;
    for (int n = 2; n <= 30; ++n) long_pass.push_back({n, n * 1000 + 7});
    long_pass_ = dir_.Write(QStringLiteral("second.kss"), CaptureOf(long_pass));
    LoadOptions stop_early;
    stop_early.yield_interval = std::chrono::milliseconds(0);
    stop_early.yield = [](const LoadProgress& at) { return at.beacons < 10; };
    ASSERT_EQ(Import(*archive, long_pass_, QStringLiteral("DL2BB"), stop_early).load.status, LoadStatus::kStopped);
    QString error;
    for (const char* sql : {"DROP TABLE receptions", "UPDATE qib2_archive SET value = '1' WHERE name = 'schema'"}) {
      ASSERT_TRUE(place_->Execute(QString::fromLatin1(sql), error)) << error.toStdString();
    }
  }

  // What an archive holds besides receptions, row by row.
  std::string Contents() {
    const std::unique_ptr<Archive> archive = Open(Archive::Access::kRead);
    if (!archive) return {};
    std::string all;
    for (const char* sql :
         {"SELECT id, path, size, content_hash, station, started_at, beacons, new_beacons, complete FROM captures ORDER BY id",
          "SELECT id, hash, fcpu_time, reset_count, capture_id, heard_at, frame FROM beacons ORDER BY id",
          "SELECT name, value FROM qib2_archive WHERE name <> 'schema' ORDER BY name"}) {
      QSqlQuery query(archive->Database());
      EXPECT_TRUE(query.exec(QString::fromLatin1(sql))) << SqlError(query).toStdString();
      while (query.next()) {
        for (int i = 0; i < query.record().count(); ++i) all += query.value(i).toByteArray().toHex().toStdString() + ";";
        all += "\n";
      }
    }
    return all;
  }

  bool HasReceptionsTable() {
    const std::unique_ptr<Archive> archive = Open(Archive::Access::kRead);
    return archive && archive->Database().tables().contains(QStringLiteral("receptions"));
  }

  QString long_pass_;
};

TEST_P(OlderArchiveTest, IsBroughtUpToDateKeepingAllItHeldAndItsFirstCapturesAsReceptions) {
  MakeOlderArchive();
  const std::string before = Contents();
  ASSERT_FALSE(before.empty());
  const std::string file_before = GetParam() == Backend::kSqlite ? test::ReadAll(place_->Location().path) : std::string();
  const std::vector<Seen> first_capture_of_3{{std::nullopt, QStringLiteral("DL1AA"), QStringLiteral("first.kss")}};
  {
    // Opened to read, it is left as it is, and says what it knows.
    const std::unique_ptr<Archive> archive = Open(Archive::Access::kRead);
    ASSERT_TRUE(archive);
    EXPECT_EQ(ReceptionsOf(*archive, 3), first_capture_of_3);
    EXPECT_EQ(ReceptionsOf(*archive, 9),
              (std::vector<Seen>{{std::nullopt, QStringLiteral("DL2BB"), QStringLiteral("second.kss")}}));
    // It knows no reception time: a station shares none of its beacons.
    TimesSink sink;
    EXPECT_EQ(ReadStationTimes(*archive, QStringLiteral("DL1AA"), sink), QString());
    EXPECT_EQ(sink.times, std::vector<std::optional<std::int64_t>>(static_cast<std::size_t>(archive->BeaconCount())));
  }
  EXPECT_FALSE(HasReceptionsTable());
  if (GetParam() == Backend::kSqlite) {
    EXPECT_TRUE(test::ReadAll(place_->Location().path) == file_before);
  }

  std::int64_t beacons = 0;
  {
    const std::unique_ptr<Archive> archive = Open();
    ASSERT_TRUE(archive);
    beacons = archive->BeaconCount();
    EXPECT_EQ(Number(*archive, QStringLiteral("SELECT value FROM qib2_archive WHERE name = 'schema'")), kArchiveSchemaVersion);
    EXPECT_EQ(Number(*archive, QStringLiteral("SELECT count(*) FROM receptions")), beacons);
    EXPECT_EQ(Number(*archive,
                     QStringLiteral("SELECT count(*) FROM receptions r JOIN beacons b ON b.id = r.beacon_id "
                                    "WHERE r.capture_id = b.capture_id AND r.received_ms IS NULL AND r.beacon_number IS NULL")),
              beacons);
    EXPECT_EQ(ReceptionsOf(*archive, 3), first_capture_of_3);
  }
  EXPECT_EQ(Contents(), before);
  {
    // Opened again, nothing more is done.
    const std::unique_ptr<Archive> archive = Open();
    ASSERT_TRUE(archive);
    EXPECT_EQ(Number(*archive, QStringLiteral("SELECT count(*) FROM receptions")), beacons);

    // The import cut short is carried on: each of its receptions once, with its number and time,
    // in place of what the upgrade could tell of it.
    const ImportResult rest = Import(*archive, long_pass_, QStringLiteral("DL2BB"));
    ASSERT_EQ(rest.load.status, LoadStatus::kDone);
    EXPECT_TRUE(rest.archive_error.isEmpty()) << rest.archive_error.toStdString();
    EXPECT_EQ(Number(*archive, QStringLiteral("SELECT count(*) FROM receptions r JOIN captures c ON c.id = r.capture_id "
                                              "WHERE c.path LIKE '%second.kss'")),
              29);
    EXPECT_EQ(Number(*archive, QStringLiteral("SELECT count(*) FROM receptions WHERE beacon_number IS NULL")), 3);
    EXPECT_EQ(ReceptionsOf(*archive, 3),
              (std::vector<Seen>{{3007, QStringLiteral("DL2BB"), QStringLiteral("second.kss")},
                                 {std::nullopt, QStringLiteral("DL1AA"), QStringLiteral("first.kss")}}));
  }
}

// An upgrade that fails part of the way, here at its last step, leaves the archive of the older
// schema exactly as it was, says why, and goes through once the cause is gone.
TEST_P(OlderArchiveTest, AnUpgradeThatFailsChangesNothing) {
  MakeOlderArchive();
  const std::vector<const char*> refuse =
      GetParam() == Backend::kSqlite
          ? std::vector<const char*>{"CREATE TRIGGER refuse BEFORE UPDATE ON qib2_archive BEGIN SELECT RAISE(ABORT, 'refused by a trigger'); END"}
          : std::vector<const char*>{
                "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused by a trigger'; END $$",
                "CREATE TRIGGER refuse BEFORE UPDATE ON qib2_archive FOR EACH ROW EXECUTE FUNCTION refuse()"};
  QString error;
  for (const char* sql : refuse) ASSERT_TRUE(place_->Execute(QString::fromLatin1(sql), error)) << error.toStdString();
  const std::string before = Contents();

  const Archive::Opened refused = Archive::Open(place_->Location(), Archive::Access::kWrite);
  EXPECT_FALSE(refused.archive);
  EXPECT_TRUE(refused.error.contains(QLatin1String("cannot bring the archive up to date"))) << refused.error.toStdString();
  EXPECT_TRUE(refused.error.contains(QLatin1String("refused by a trigger"))) << refused.error.toStdString();
  EXPECT_FALSE(HasReceptionsTable());
  EXPECT_EQ(Contents(), before);
  {
    const std::unique_ptr<Archive> archive = Open(Archive::Access::kRead);
    ASSERT_TRUE(archive);
    EXPECT_EQ(Number(*archive, QStringLiteral("SELECT value FROM qib2_archive WHERE name = 'schema'")), 1);
  }

  ASSERT_TRUE(place_->Execute(QStringLiteral("DROP TRIGGER refuse%1")
                                  .arg(GetParam() == Backend::kSqlite ? QString() : QStringLiteral(" ON qib2_archive")),
                              error))
      << error.toStdString();
  const std::unique_ptr<Archive> archive = Open();
  ASSERT_TRUE(archive);
  EXPECT_EQ(Number(*archive, QStringLiteral("SELECT count(*) FROM receptions")), archive->BeaconCount());
}

INSTANTIATE_TEST_SUITE_P(Backends, OlderArchiveTest, archivetest::kBothBackends, archivetest::BackendName);

}  // namespace
}  // namespace qib2
