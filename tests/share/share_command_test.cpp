// qib2-decode --share and --share-status run as the user runs them, against a telemetry server on
// 127.0.0.1, with the queue in a data folder of the test's own.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <functional>
#include <map>
#include <sys/stat.h>

#include "frames/kiss_timestamp.h"
#include "share/share_settings_file.h"
#include "support/beacon_bytes.h"
#include "support/http_test_server.h"
#include "support/live_support.h"
#include "support/scratch_mount.h"

namespace qib2 {
namespace {

using namespace std::chrono_literals;
using sharetest::Answer;
using sharetest::HttpTestServer;

// Runs qib2-decode as a child process and judges it by exit code, printed text, the requests a
// server inside the test recorded, and the files left in its data folder. A test starts the server
// first, because Share() needs its URL, then passes the options to Decode(), which returns a
// ProgramRun once the child has ended. An exit code of 0 stands for a completed run, even with
// beacons still waiting, 1 for a run stopped by a file it cannot use, and 2 for wrong options.
struct ProgramRun {
  int exit_code = -1;
  std::string out, err;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ShareCommandTest : public ::testing::Test {
 protected:
  // Runs the program while this thread's event loop serves the test's server.
  ProgramRun Decode(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data_home_.isEmpty() ? dir_.path() : data_home_);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QIB2_DECODE_PROGRAM), arguments);
    if (!livetest::RunUntil([&] { return process.state() == QProcess::NotRunning; }, 60s)) {
      process.kill();
      process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
  }
  QString SettingsPath() const { return dir_.filePath(QStringLiteral("qib2-decoder/sharing.json")); }
  QString QueuePath() const { return dir_.filePath(QStringLiteral("qib2-decoder/share-queue.sqlite")); }
  // Beacons 1 and 3 dated, beacon 2 not.
  QString Capture() {
    test::Bytes capture;
    for (int n = 1; n <= 3; ++n) {
      if (n != 2) AppendKissTimestamp(ReceptionTime(std::chrono::milliseconds(1'362'925'325'123 + n * 1000)), capture);
      const test::Bytes beacon = test::NumberedBeacon(n).Kiss();
      capture.insert(capture.end(), beacon.begin(), beacon.end());
    }
    const QString path = dir_.filePath(QStringLiteral("pass.kss"));
    test::WriteBytes(path, capture);
    return path;
  }
  QStringList Share(const QUrl& server) {
    return {QStringLiteral("--share"), QStringLiteral("--callsign"),
            QStringLiteral("dl1abc"),  QStringLiteral("--locator"),
            QStringLiteral("JO62QM"),  QStringLiteral("--norad"),
            QStringLiteral("25544"),   QStringLiteral("--server"),
            server.toString(),         Capture()};
  }

  // Options that must be refused, with a part of the error text expected for them.
  struct Case {
    QStringList arguments;
    const char* message;
  };

  QTemporaryDir dir_;
  QString data_home_;  // the data folder, when not dir_
};

TEST_F(ShareCommandTest, SendsDatedBeaconsAndNamesTheOthers) {
  HttpTestServer http({Answer::kCreated});
  const ProgramRun run = Decode(Share(http.Url()));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(Has(run.out, ": share: 2 queued, 1 without a reception time, not shared (beacon 2)\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "share: 2 sent\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "share queue: 0 waiting, 0 failed\n")) << run.out;
  // An assertion that ends the test here, because the lines below index both requests.
  ASSERT_EQ(http.Requests().size(), 2u);
  const QUrlQuery first(QString::fromLatin1(http.Requests()[0].body));
  EXPECT_EQ(first.queryItemValue(QStringLiteral("source")), QStringLiteral("DL1ABC"));
  // FullyDecoded undoes the percent-encoding of the form, so the colons compare as plain
  // characters.
  EXPECT_EQ(first.queryItemValue(QStringLiteral("timestamp"), QUrl::FullyDecoded), QStringLiteral("2013-03-10T14:22:06.123Z"));
  // The centre of locator JO62QM. Longitude: J gives 0, 6 adds 12 degrees, Q adds 16 x 5 minutes,
  // and half a subsquare 2.5 minutes, together 13.375. Latitude: O gives 50, 2 adds 2, M adds 12 x
  // 2.5 minutes, and half a subsquare 1.25 minutes, together 52.52083.
  EXPECT_EQ(first.queryItemValue(QStringLiteral("longitude")), QStringLiteral("13.37500E"));
  EXPECT_EQ(first.queryItemValue(QStringLiteral("latitude")), QStringLiteral("52.52083N"));
  const QUrlQuery second(QString::fromLatin1(http.Requests()[1].body));
  EXPECT_EQ(second.queryItemValue(QStringLiteral("timestamp"), QUrl::FullyDecoded), QStringLiteral("2013-03-10T14:22:08.123Z"));
}

// From an archive, a station shares the beacons it heard with the times it heard them: another
// station's earlier time of the same beacon is not its own.
TEST_F(ShareCommandTest, AnArchiveIsSharedWithThisStationsOwnTimes) {
  const QString archive = dir_.filePath(QStringLiteral("passes.qib2"));
  const QString ours = Capture();
  test::Bytes theirs;
  AppendKissTimestamp(ReceptionTime(std::chrono::milliseconds(1'362'925'300'000)), theirs);
  const test::Bytes beacon = test::NumberedBeacon(3).Kiss();
  theirs.insert(theirs.end(), beacon.begin(), beacon.end());
  const QString other = dir_.filePath(QStringLiteral("other.kss"));
  test::WriteBytes(other, theirs);
  for (const auto& [capture, station] : {std::pair{ours, QStringLiteral("dl1abc")}, std::pair{other, QStringLiteral("DL2BB")}}) {
    const ProgramRun import = Decode({QStringLiteral("--archive"), archive, QStringLiteral("--station"), station, capture});
    ASSERT_EQ(import.exit_code, 0) << import.err;
  }

  HttpTestServer http({Answer::kCreated});
  QStringList arguments = Share(http.Url());
  arguments.removeLast();
  const ProgramRun run = Decode(arguments << QStringLiteral("--archive") << archive);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "passes.qib2: share: 2 queued, 1 without a reception time, not shared (beacon 2)\n")) << run.out;
  ASSERT_EQ(http.Requests().size(), 2u);
  const char* const times[] = {"2013-03-10T14:22:06.123Z", "2013-03-10T14:22:08.123Z"};
  for (std::size_t i = 0; i < 2; ++i) {
    const QUrlQuery sent(QString::fromLatin1(http.Requests()[i].body));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("source")), QStringLiteral("DL1ABC"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("timestamp"), QUrl::FullyDecoded), QString::fromLatin1(times[i]));
  }

  // Captures and an archive at once, or an archive's other options, are a misuse.
  const Case misuse[] = {
      {arguments + QStringList{QStringLiteral("--archive"), archive, ours},
       "--share shares capture files or an --archive, not both"},
      {arguments + QStringList{QStringLiteral("--archive"), archive, QStringLiteral("--export-csv"), QStringLiteral("x.csv")},
       "--export-csv does not go with --share"},
  };
  for (const Case& c : misuse) {
    const ProgramRun refused = Decode(c.arguments);
    EXPECT_EQ(refused.exit_code, 2) << c.message;
    EXPECT_TRUE(Has(refused.err, c.message)) << refused.err;
  }
}

TEST_F(ShareCommandTest, WhatAServerDidNotTakeWaitsAndIsListed) {
  HttpTestServer http({Answer::kServerError});
  const ProgramRun run = Decode(Share(http.Url()));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The first 500 makes the server wait: one attempt in this run, both beacons kept.
  EXPECT_EQ(http.Requests().size(), 1u);
  EXPECT_TRUE(Has(run.out, "share: 0 sent\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "last answered: 500: database is down\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "share queue: 2 waiting, 0 failed\n")) << run.out;

  const ProgramRun status = Decode({QStringLiteral("--share-status")});
  EXPECT_EQ(status.exit_code, 0) << status.err;
  EXPECT_TRUE(Has(status.out, "share queue: 2 waiting, 0 failed\n")) << status.out;
  EXPECT_TRUE(Has(status.out, "waiting 2013-03-10T14:22:06.123Z  " + http.Url().toString().toStdString() + "  attempts 1  next "))
      << status.out;
  EXPECT_TRUE(Has(status.out, "last: 500: database is down\n")) << status.out;

  // The same capture again adds nothing to the queue; the server is asked again.
  const ProgramRun again = Decode(Share(http.Url()));
  EXPECT_TRUE(Has(again.out, ": share: 0 queued, 2 queued before, 1 without a reception time")) << again.out;
  EXPECT_TRUE(Has(again.out, "share queue: 2 waiting, 0 failed\n")) << again.out;
}

// A queue damaged on the disk: a row whose frame no longer matches its hash is set aside and
// listed, and a file whose pages no longer hold together is called damaged by --share-status as
// well as --share, both ending non-zero, rather than counted as if whole.
TEST_F(ShareCommandTest, ADamagedQueueIsNamedAsSuch) {
  // The first run leaves both beacons waiting, the next finds the server taking them.
  HttpTestServer http({Answer::kServerError, Answer::kCreated});
  ASSERT_EQ(Decode(Share(http.Url())).exit_code, 0);
  // The first beacon's frame, as the queue holds it.
  QByteArray frame;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
    db.setDatabaseName(QueuePath());
    ASSERT_TRUE(db.open());
    QSqlQuery first(db);
    ASSERT_TRUE(first.exec(QStringLiteral("SELECT frame FROM share_queue ORDER BY received_ms LIMIT 1")) && first.next());
    frame = first.value(0).toByteArray();
    // The wait the 500 began is over.
    QSqlQuery due(db);
    ASSERT_TRUE(due.exec(QStringLiteral("UPDATE share_queue SET next_attempt_ms = 0")));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("look"));
  QFile file(QueuePath());
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  // The row's copy: followed by its time and the callsign.
  qsizetype at = -1;
  for (qsizetype found = bytes.indexOf(frame); found >= 0; found = bytes.indexOf(frame, found + 1)) {
    if (bytes.mid(found + frame.size(), 16).contains("DL1ABC")) at = found;
  }
  ASSERT_GE(at, 0);
  bytes[at + 40] = static_cast<char>(bytes[at + 40] ^ 0x01);
  ASSERT_TRUE(file.seek(0));
  ASSERT_EQ(file.write(bytes), bytes.size());
  file.close();

  const ProgramRun run = Decode(Share(http.Url()));
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(http.Requests().size(), 2u);
  EXPECT_TRUE(Has(run.out, "share: 1 damaged in the queue, set aside, not sent (--share-status lists them)\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "share queue: 0 waiting, 1 failed\n")) << run.out;
  const ProgramRun status = Decode({QStringLiteral("--share-status")});
  EXPECT_EQ(status.exit_code, 0) << status.err;
  EXPECT_TRUE(Has(status.out, "share queue: 0 waiting, 1 failed (1 of them damaged, set aside)\n")) << status.out;
  EXPECT_TRUE(Has(status.out, "damaged 2013-03-10T14:22:06.123Z  ")) << status.out;
  EXPECT_TRUE(Has(status.out, "last: damaged on the disk: the row no longer matches its hash\n")) << status.out;

  // Then a page of the file is overwritten: the structure itself is broken.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const qint64 pages = file.size() / 4096;
  ASSERT_GE(pages, 3);
  ASSERT_TRUE(file.seek((pages - 1) * 4096));
  ASSERT_EQ(file.write(QByteArray(4096, '\x5a')), 4096);
  file.close();
  const ProgramRun broken = Decode({QStringLiteral("--share-status")});
  EXPECT_EQ(broken.exit_code, 1) << broken.out;
  EXPECT_TRUE(Has(broken.err, "qib2-decode: the share queue is damaged: " + QueuePath().toStdString())) << broken.err;
  EXPECT_FALSE(Has(broken.out, "waiting")) << broken.out;
  const ProgramRun shared = Decode(Share(http.Url()));
  EXPECT_NE(shared.exit_code, 0) << shared.out;
}

// The disk under the queue fills between two runs: wherever the queue first fails (opening it,
// or taking out what the server took), the run ends with 1 and the server sees each beacon at
// most once; once there is room again, every beacon is sent and none more than twice in all.
TEST_F(ShareCommandTest, AFullDiskUnderTheQueueEndsTheRunWithoutAStorm) {
  test::ScratchMount disk(2 << 20);
  if (!disk.IsMounted()) GTEST_SKIP() << disk.Problem().toStdString();
  data_home_ = disk.Root();
  HttpTestServer http({Answer::kServerError, Answer::kCreated});
  ASSERT_EQ(Decode(Share(http.Url())).exit_code, 0);
  ASSERT_EQ(http.Requests().size(), 1u);
  {
    // The wait the 500 began is over; the log is copied into the file, so that every write
    // from here on must grow it again.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("full"));
    db.setDatabaseName(disk.Path(QStringLiteral("qib2-decoder/share-queue.sqlite")));
    ASSERT_TRUE(db.open());
    QSqlQuery due(db);
    ASSERT_TRUE(due.exec(QStringLiteral("UPDATE share_queue SET next_attempt_ms = 0")));
    ASSERT_TRUE(due.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("full"));
  QFile filler(disk.Path(QStringLiteral("filler")));
  ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  for (qint64 chunk = 1 << 20; chunk > 0; chunk /= 2) {
    while (filler.write(QByteArray(chunk, 'f')) == chunk) {}
  }
  filler.close();

  const ProgramRun full = Decode(Share(http.Url()));
  EXPECT_EQ(full.exit_code, 1) << full.out << full.err;
  EXPECT_TRUE(Has(full.err, "share queue") || Has(full.out, "the queue cannot be written")) << full.out << full.err;
  EXPECT_LE(http.Requests().size(), 1u + 2u);
  ASSERT_TRUE(QFile::remove(disk.Path(QStringLiteral("filler"))));
  const ProgramRun room = Decode(Share(http.Url()));
  EXPECT_EQ(room.exit_code, 0) << room.out << room.err;
  EXPECT_TRUE(Has(room.out, "share queue: 0 waiting, 0 failed\n")) << room.out;
  std::map<QByteArray, int> sent;
  for (const sharetest::RecordedRequest& request : http.Requests()) ++sent[request.body];
  EXPECT_EQ(sent.size(), 2u);
  for (const auto& [body, times] : sent) EXPECT_LE(times, 3) << body.toStdString();
}

TEST_F(ShareCommandTest, MisuseIsRefusedBeforeAnythingIsQueued) {
  const QString capture = Capture();
  const Case cases[] = {
      {{QStringLiteral("--share"), capture},
       "cannot share: no callsign, no station location, no NORAD number of the satellite, no server"},
      {{QStringLiteral("--share"), QStringLiteral("--callsign"), QStringLiteral("DL1ABC"), QStringLiteral("--location"),
        QStringLiteral("49.7,8.9"), QStringLiteral("--locator"), QStringLiteral("JO62"), QStringLiteral("--norad"),
        QStringLiteral("1"), QStringLiteral("--server"), QStringLiteral("satnogs"), capture},
       "--location and --locator both"},
      {{QStringLiteral("--share"), QStringLiteral("--callsign"), QStringLiteral("DL1ABC"), QStringLiteral("--locator"),
        QStringLiteral("ZZ99"), QStringLiteral("--norad"), QStringLiteral("1"), QStringLiteral("--server"),
        QStringLiteral("satnogs"), capture},
       "Locator \"ZZ99\" is not a Maidenhead locator"},
      {{QStringLiteral("--share"), QStringLiteral("--callsign"), QStringLiteral("DL1ABC"), QStringLiteral("--locator"),
        QStringLiteral("JO62"), QStringLiteral("--norad"), QStringLiteral("1"), QStringLiteral("--server"),
        QStringLiteral("ftp://example.org/"), capture},
       "Server \"ftp://example.org/\" is neither"},
      {{QStringLiteral("--callsign"), QStringLiteral("DL1ABC"), capture}, "--callsign goes with --share"},
      {{QStringLiteral("--share-status"), capture}, "--share-status takes no capture"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Decode(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.message;
    EXPECT_TRUE(Has(run.err, c.message)) << run.err;
  }
  EXPECT_FALSE(QFile::exists(QueuePath()));
}

TEST_F(ShareCommandTest, AFileInThePlaceOfTheQueueIsLeftAlone) {
  // The program has not run yet, so its folder is missing, and QFile does not create parent
  // folders.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(QueuePath()).path()));
  QFile other(QueuePath());
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("not a queue, but somebody's notes\n");
  // Closing writes out what QFile still buffers; the program must find the whole text.
  other.close();
  HttpTestServer http({Answer::kCreated});
  const ProgramRun run = Decode(Share(http.Url()));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(Has(run.err, "is not a share queue")) << run.err;
  // Counts connections rather than requests: the queue has to be opened before the server is
  // contacted at all.
  EXPECT_EQ(http.Connections(), 0);
  ASSERT_TRUE(other.open(QIODevice::ReadOnly));
  EXPECT_EQ(other.readAll(), "not a queue, but somebody's notes\n");
}

// What the window saved fills in what the options leave out; a saved server's token goes with it
// also when the options name the server again.
TEST_F(ShareCommandTest, TheWindowsSavedSettingsFillInWhatTheOptionsLeaveOut) {
  HttpTestServer http({Answer::kCreated});
  ASSERT_TRUE(QDir().mkpath(QFileInfo(SettingsPath()).path()));
  ShareSettings saved;  // switched off in the window: asking the command to share is enough
  saved.callsign = QStringLiteral("DL1ABC");
  saved.locator = QStringLiteral("JO62QM");
  saved.location = ParseLocator(saved.locator).value;
  saved.norad_id = 25544;
  saved.servers.push_back(*ParseServer(http.Url().toString()).value);
  saved.servers.back().token = QStringLiteral("saved-secret");
  QString error;
  ASSERT_TRUE(WriteShareSettings(SettingsPath(), saved, error)) << error.toStdString();

  const struct {
    const char* name;
    QStringList options;
    const char* source;
  } cases[] = {
      {"all saved", {}, "DL1ABC"},
      {"callsign and server given",
       {QStringLiteral("--callsign"), QStringLiteral("ok1xyz"), QStringLiteral("--server"), http.Url().toString()},
       "OK1XYZ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(QueuePath());
    const std::size_t before = http.Requests().size();
    const ProgramRun run = Decode(QStringList{QStringLiteral("--share")} + c.options + QStringList{Capture()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(http.Requests().size(), before + 2) << run.out << run.err;
    const sharetest::RecordedRequest& request = http.Requests().back();
    EXPECT_EQ(QUrlQuery(QString::fromLatin1(request.body)).queryItemValue(QStringLiteral("source")), QLatin1String(c.source));
    EXPECT_EQ(request.headers.at("authorization"), "Bearer saved-secret");
    EXPECT_FALSE(Has(run.out + run.err, "saved-secret"));
  }
}

// Nothing is sent with settings the program cannot trust: a file that does not parse, a device
// or a FIFO in its place (read without waiting or reading for ever), one other users can change,
// or a token that would put a header of its own into every request.
TEST_F(ShareCommandTest, SavedSettingsThatCannotBeReadStopTheRun) {
  const QString settings = SettingsPath();
  const std::string named = "Sharing settings " + settings.toStdString() + ": ";
  const auto write = [&](const QByteArray& text, QFileDevice::Permissions permissions) {
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
  };
  const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const struct {
    const char* name;
    std::function<void()> make;
    std::string message;
  } cases[] = {
      {"not JSON", [&] { write("{ not json", owner); }, named + "not sharing settings"},
      {"a link to /dev/zero", [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), settings)); },
       named + "it is a device, not a file"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0); },
       named + "it is a FIFO, not a file"},
      {"a file all users can change", [&] { write("{}", owner | QFileDevice::WriteOther | QFileDevice::ReadOther); },
       named + "other users can change it (mode 0606): chmod go-w it"},
      {"a line break in a token",
       [&] { write(R"({"servers": [{"url": "http://127.0.0.1:1/", "token": "abc\r\nX-Extra: 1"}]})", owner); },
       named + "http://127.0.0.1:1/: A token may hold only printable ASCII characters"},
      {"a line break in a token's scheme",
       [&] {
         write(R"({"servers": [{"url": "http://127.0.0.1:1/", "token": "abc", "auth_scheme": "Bearer\r\nX-Extra:"}]})", owner);
       },
       named + "http://127.0.0.1:1/: Authorization scheme \"Bearer X-Extra:\" is not one word"},
      {"a line break in a server's address",
       [&] { write(R"({"servers": [{"url": "http://127.0.0.1:1/a\r\nX-Extra: 1"}]})", owner); },
       named + "Server \"http://127.0.0.1:1/a X-Extra: 1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
    QFile::remove(settings);
    c.make();
    HttpTestServer http({Answer::kCreated});
    const ProgramRun run = Decode(Share(http.Url()));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(Has(run.err, c.message)) << run.err;
    EXPECT_EQ(http.Connections(), 0);
    EXPECT_FALSE(QFile::exists(QueuePath()));
  }
}

}  // namespace
}  // namespace qib2
