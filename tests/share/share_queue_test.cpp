/*
 * Runs a ShareQueue on SQLite files in a temporary folder and checks which beacons it holds, hands
 * out and remembers. Beacons enter either directly through Enqueue, or staged through Stage and
 * StageRange, in which case they become rows with ids of their own once Due is called. The ids
 * that Due returns are what Retry, Fail, Remove and RemoveAll work on. Several tests close the
 * queue at the end of an inner block and open the same path again, which stands for another run of
 * the program. The current time is an argument of Due, so waiting times are tested without
 * sleeping.
 */
#include "share/share_queue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <span>

#include "load/capture_loader.h"
#include "share/kept_recording.h"
#include "support/beacon_bytes.h"

namespace qib2 {
namespace {

using std::chrono::milliseconds;

// Milliseconds since the Unix epoch, so At(1000) is one second into 1970. The same type serves as
// a reception time and as the "now" given to Due.
ReceptionTime At(std::int64_t ms) { return ReceptionTime(milliseconds(ms)); }

const ShareStation kStation{QStringLiteral("DL1ABC"), StationLocation{49.73145, 8.95564}, 25544};
// The servers' addresses serve here as part of a row's key and as sort order. As text kServerB
// comes before kServerA, because ':' in "http:" is less than 's' in "https:"; the tests that index
// into All() rely on it.
const QString kServerA = QStringLiteral("https://a.example.org/telemetry/");
const QString kServerB = QStringLiteral("http://b.example.org/sids");

// A path that cannot be opened as a file, such as a folder, gives an empty array and no failure of
// its own.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if every byte was accepted. The file closes on return, which flushes it before the
// caller opens the path again.
bool WriteBytes(const QString& path, const test::Bytes& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

// The AX.25 frames of a load's beacons.
class FrameList final : public BeaconSink {
 public:
  // Keeps a reference, so the caller's vector must outlive the sink.
  explicit FrameList(std::vector<QByteArray>& frames) : frames_(frames) {}
  // Only Add is overridden, yet the kept-recording test below feeds beacons that follow timestamp
  // frames and expects them here as well.
  void Add(std::int64_t, const BeaconFrame& frame) override {
    // The first byte of a BeaconFrame is not part of the AX.25 frame, so the copy starts at the
    // second byte and is one shorter. Without this the frames would not compare equal to those the
    // queue returns.
    frames_.emplace_back(reinterpret_cast<const char*>(frame.data() + 1), static_cast<qsizetype>(frame.size() - 1));
  }

 private:
  std::vector<QByteArray>& frames_;
};

// GoogleTest builds a new fixture for each test, so each starts with an empty folder and no queue
// file.
class ShareQueueTest : public ::testing::Test {
 protected:
  QString Path() const { return dir_.filePath(QStringLiteral("queue.sqlite")); }
  // May return null: ASSERT_TRUE cannot be used in a function that returns a value, so the failure
  // is only recorded here with its message. Callers assert on the pointer before using it.
  std::unique_ptr<ShareQueue> Open() {
    QString error;
    auto queue = ShareQueue::Open(Path(), error);
    EXPECT_TRUE(queue) << error.toStdString();
    return queue;
  }
  // Deletes the folder when the fixture goes. The queues are locals of the test bodies, so they
  // are closed by then.
  QTemporaryDir dir_;
};

TEST_F(ShareQueueTest, KeepsOneRowPerBeaconStationAndServerAcrossRuns) {
  const QByteArray frame = QByteArray::fromHex("a88a988a9a40e0a2928464404063");
  {
    auto queue = Open();
    ASSERT_TRUE(queue);
    // Enqueue returns the number of rows it added, one for each server that did not have the
    // beacon yet: two servers, two rows.
    EXPECT_EQ(queue->Enqueue(frame, At(1000), kStation, {kServerA, kServerB}), 2);
    // The same beacon again, from a capture shared twice: nothing new.
    EXPECT_EQ(queue->Enqueue(frame, At(1000), kStation, {kServerA, kServerB}), 0);
    // What differs in any part of the key is another row.
    EXPECT_EQ(queue->Enqueue(frame, At(1001), kStation, {kServerA}), 1);
    EXPECT_EQ(queue->Enqueue(frame + 'x', At(1000), kStation, {kServerA}), 1);
    ShareStation other = kStation;
    other.callsign = QStringLiteral("DL2XYZ");
    EXPECT_EQ(queue->Enqueue(frame, At(1000), other, {kServerA}), 1);
  }
  // Committed at once: another run finds every row as it was written.
  auto queue = Open();
  ASSERT_TRUE(queue);
  // Two rows from the first call, none from its repetition, then one each for the later time, the
  // longer frame and the other callsign: 2 + 0 + 1 + 1 + 1 = 5.
  EXPECT_EQ(queue->Counts().waiting, 5);
  EXPECT_EQ(queue->Enqueue(frame, At(1000), kStation, {kServerB}), 0);
  // Only the very first call named kServerB, so one row is due there. A row that was never tried
  // is due even at time 0.
  const std::vector<QueuedBeacon> due = queue->Due(kServerB, At(0), 10);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].frame, frame);
  EXPECT_EQ(due[0].received, At(1000));
  EXPECT_EQ(due[0].station.callsign, kStation.callsign);
  EXPECT_EQ(due[0].station.location, kStation.location);
  EXPECT_EQ(due[0].station.norad_id, kStation.norad_id);
  EXPECT_EQ(due[0].server, kServerB);
  EXPECT_EQ(due[0].attempts, 0);
}

TEST_F(ShareQueueTest, RetryWaitsFailStaysAndRemoveForgets) {
  auto queue = Open();
  ASSERT_TRUE(queue);
  ASSERT_EQ(queue->Enqueue("one", At(1000), kStation, {kServerA}), 1);
  ASSERT_EQ(queue->Enqueue("two", At(2000), kStation, {kServerA}), 1);
  ASSERT_EQ(queue->Enqueue("three", At(3000), kStation, {kServerA}), 1);
  std::vector<QueuedBeacon> due = queue->Due(kServerA, At(0), 10);
  ASSERT_EQ(due.size(), 3u);
  EXPECT_EQ(due[0].frame, "one");  // oldest reception first

  // Each of the three rows takes another way out: put off until 50 000, refused for good, or taken
  // by the server. Only the first may come due again.
  ASSERT_TRUE(queue->Retry(due[0].id, At(50'000), QStringLiteral("500: database is down")));
  ASSERT_TRUE(queue->Fail(due[1].id, QStringLiteral("400: frame: not valid")));
  ASSERT_TRUE(queue->Remove(due[2].id));

  // The limit is inclusive: at 49 999 the row still waits, at 50 000 it is due. The refused row
  // does not appear at either time.
  EXPECT_TRUE(queue->Due(kServerA, At(49'999), 10).empty());
  EXPECT_EQ(queue->NextAttempt(kServerA), At(50'000));
  due = queue->Due(kServerA, At(50'000), 10);
  ASSERT_EQ(due.size(), 1u);
  // Retry counts the attempt and keeps the server's answer with the row.
  EXPECT_EQ(due[0].attempts, 1);
  EXPECT_EQ(due[0].last_error, QStringLiteral("500: database is down"));

  const ShareCounts counts = queue->Counts();
  EXPECT_EQ(counts.waiting, 1);
  EXPECT_EQ(counts.failed, 1);
  // All lists refused rows too, which Due leaves out. Both rows are for one server, so they stand
  // by reception time: "one" at 1000, then the refused "two" at 2000.
  const std::vector<QueuedBeacon> all = queue->All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[1].failed);
  EXPECT_EQ(all[1].last_error, QStringLiteral("400: frame: not valid"));
  // A failed beacon is not queued again either: the server has said what it thinks of it.
  EXPECT_EQ(queue->Enqueue("two", At(2000), kStation, {kServerA}), 0);
  // Nothing was queued for this server, so there is no next attempt and the optional is empty.
  EXPECT_FALSE(queue->NextAttempt(kServerB));
}

// A server keeps what it took: the same beacon offered again later (the capture shared again,
// the recording of a live reception shared afterwards) must not reach it a second time.
TEST_F(ShareQueueTest, WhatAServerTookIsNeverQueuedForItAgain) {
  {
    auto queue = Open();
    ASSERT_TRUE(queue);
    ASSERT_EQ(queue->Enqueue("one", At(1000), kStation, {kServerA, kServerB}), 2);
    const std::vector<QueuedBeacon> due = queue->Due(kServerA, At(0), 10);
    ASSERT_EQ(due.size(), 1u);
    // Remove means that the server took the beacon. It deletes the waiting row but leaves a memory
    // of it, so the Enqueue that follows adds nothing. The row for kServerB is untouched.
    ASSERT_TRUE(queue->Remove(due[0].id));
    EXPECT_EQ(queue->Enqueue("one", At(1000), kStation, {kServerA}), 0);
  }
  auto queue = Open();
  ASSERT_TRUE(queue);
  EXPECT_EQ(queue->Enqueue("one", At(1000), kStation, {kServerA, kServerB}), 0);  // B still waits for it
  EXPECT_EQ(queue->Counts().waiting, 1);
  // Another reception of the same frame is another beacon to share.
  EXPECT_EQ(queue->Enqueue("one", At(1001), kStation, {kServerA}), 1);
}

// Rows come due oldest reception first whatever order they were queued in, and the rows a server
// took go out together, remembered as sent as one by one.
TEST_F(ShareQueueTest, DueRowsComeOldestFirstAndTakenOnesGoTogether) {
  // Deliberately out of order, so that rows returned in order of insertion would fail the checks
  // below.
  const std::int64_t order[] = {5000, 1000, 3000, 2000, 4000};
  {
    auto queue = Open();
    ASSERT_TRUE(queue);
    for (const std::int64_t ms : order) ASSERT_EQ(queue->Enqueue(QByteArray::number(ms), At(ms), kStation, {kServerA}), 1);
    // With a limit of 3 the rows must be those of 1000, 2000 and 3000, not the first three queued
    // (5000, 1000, 3000): the order is applied before the limit.
    const std::vector<QueuedBeacon> first = queue->Due(kServerA, At(0), 3);
    ASSERT_EQ(first.size(), 3u);
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(first[i].received, At(1000 * static_cast<std::int64_t>(i + 1)));
      ids.push_back(first[i].id);
    }
    ASSERT_TRUE(queue->RemoveAll(ids)) << queue->LastError().toStdString();
    // An empty list is a success that changes nothing: two rows still wait afterwards.
    EXPECT_TRUE(queue->RemoveAll({}));
    EXPECT_EQ(queue->Counts().waiting, 2);
  }
  auto queue = Open();
  ASSERT_TRUE(queue);
  // Offers all five again after reopening. Three are remembered as sent and two still wait, so
  // none may be added and only 4000 and 5000 are left.
  for (const std::int64_t ms : order) queue->Enqueue(QByteArray::number(ms), At(ms), kStation, {kServerA});
  const std::vector<QueuedBeacon> rest = queue->Due(kServerA, At(0), 10);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].received, At(4000));
  EXPECT_EQ(rest[1].received, At(5000));
}

// A queue written before sent beacons were remembered keeps every row and learns to remember.
TEST_F(ShareQueueTest, AnOlderQueueKeepsItsRowsAndRemembersFromNowOn) {
  {
    // The connection has a name of its own and lives in an inner block: Qt wants every
    // QSqlDatabase and QSqlQuery that uses a connection destroyed before removeDatabase is called
    // for it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-queue"));
    db.setDatabaseName(Path());
    ASSERT_TRUE(db.open());
    QSqlQuery query(db);
    // Builds version 1 of the file by hand, with a unique key that begins with the frame. It holds
    // three rows: one waiting until 5000 after three attempts, one marked failed with a 429, and
    // one marked failed with a 400. The last two have 9000 as their next attempt.
    for (const char* sql : {"CREATE TABLE share_queue (id INTEGER PRIMARY KEY, frame BLOB NOT NULL, received_ms INTEGER NOT NULL,"
                            " source TEXT NOT NULL, latitude REAL NOT NULL, longitude REAL NOT NULL, norad_id INTEGER NOT NULL,"
                            " server TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, next_attempt_ms INTEGER NOT NULL,"
                            " failed INTEGER NOT NULL DEFAULT 0, last_error TEXT NOT NULL DEFAULT '',"
                            " UNIQUE (frame, received_ms, source, server))",
                            "INSERT INTO share_queue (frame, received_ms, source, latitude, longitude, norad_id, server,"
                            " attempts, next_attempt_ms, last_error) VALUES (x'6f6e65', 1000, 'DL1ABC', 49.7, 8.9, 25544,"
                            " 'http://127.0.0.1:1/a', 3, 5000, '500: database is down')",
                            // A busy server's 429 was once taken as a refusal; a 400 is one.
                            "INSERT INTO share_queue (frame, received_ms, source, latitude, longitude, norad_id, server,"
                            " attempts, next_attempt_ms, failed, last_error) VALUES (x'74776f', 2000, 'DL1ABC', 49.7, 8.9,"
                            " 25544, 'http://127.0.0.1:1/a', 1, 9000, 1, '429: slow down')",
                            "INSERT INTO share_queue (frame, received_ms, source, latitude, longitude, norad_id, server,"
                            " attempts, next_attempt_ms, failed, last_error) VALUES (x'7468726565', 3000, 'DL1ABC', 49.7,"
                            " 8.9, 25544, 'http://127.0.0.1:1/a', 1, 9000, 1, '400: callsign: not a callsign')",
                            "PRAGMA application_id=1362252625", "PRAGMA user_version=1"}) {
      ASSERT_TRUE(query.exec(QString::fromLatin1(sql))) << query.lastError().text().toStdString();
    }
    query.finish();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("old-queue"));
  auto queue = Open();
  ASSERT_TRUE(queue);
  // At 5000 the first row has just come due. The 429 row was stored with 9000, so finding it here
  // shows that opening the queue cleared its wait as well as its failed mark, while its attempt
  // count stayed at 1.
  std::vector<QueuedBeacon> due = queue->Due(QStringLiteral("http://127.0.0.1:1/a"), At(5000), 10);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].frame, "one");
  EXPECT_EQ(due[0].attempts, 3);
  EXPECT_EQ(due[0].last_error, QStringLiteral("500: database is down"));
  // Ids survive the rebuilding of the table.
  EXPECT_EQ(due[0].id, 1);
  EXPECT_EQ(due[1].frame, "two") << "a beacon a busy server put off is queued again";
  EXPECT_EQ(due[1].attempts, 1);
  EXPECT_EQ(queue->Counts().failed, 1) << "a refusal stays one";
  {
    // Looks at the file through a second connection while the queue is still open.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
    db.setDatabaseName(Path());
    ASSERT_TRUE(db.open());
    QSqlQuery schema(db);
    // SQLite keeps the text of the CREATE TABLE statement in sqlite_master. It shows that the
    // table itself was rebuilt: the same four key columns, now beginning with the reception time.
    ASSERT_TRUE(schema.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'share_queue'")) && schema.next());
    EXPECT_TRUE(schema.value(0).toString().contains(QLatin1String("UNIQUE (received_ms, source, server, frame)")));
    schema.finish();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("look"));
  ASSERT_TRUE(queue->Remove(due[0].id));
  ShareStation station = kStation;
  station.callsign = QStringLiteral("DL1ABC");
  // The location differs from the stored row's (latitude 49.73145 against 49.7) and the beacon
  // still counts as the one sent: where the station stands is not part of the key.
  EXPECT_EQ(queue->Enqueue("one", At(1000), station, {QStringLiteral("http://127.0.0.1:1/a")}), 0);
}

// Refusing must leave no trace. Each file is compared byte for byte before and after the attempt
// to open it.
TEST_F(ShareQueueTest, RefusesEveryFileThatIsNotAQueueAndLeavesItAsItIs) {
  // Another program's SQLite database.
  const QString database = dir_.filePath(QStringLiteral("other.sqlite"));
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("share-queue-test-other"));
    db.setDatabaseName(database);
    ASSERT_TRUE(db.open());
    // The query is a temporary that ends with this statement, so none is left when the connection
    // is removed.
    QSqlQuery(db).exec(QStringLiteral("CREATE TABLE beacons (id INTEGER)"));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("share-queue-test-other"));
  const QString text = dir_.filePath(QStringLiteral("notes.txt"));
  QFile notes(text);
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  // Forty repetitions make the file much longer than SQLite's 100-byte header, so it is refused
  // for its content and not for being too short.
  notes.write(QByteArray("a text file, long enough to look like something: ").repeated(40));
  notes.close();
  const QString folder = dir_.filePath(QStringLiteral("folder"));
  ASSERT_TRUE(QDir().mkpath(folder));

  struct Case {
    QString path;
    const char* error_part;
  };
  for (const Case& c :
       {Case{database, "is not a share queue"}, Case{text, "is not a share queue"}, Case{folder, "is not a file"}}) {
    SCOPED_TRACE(c.path.toStdString());
    // The folder reads as empty both times, so for that case the error text is what counts.
    const QByteArray before = ReadAll(c.path);
    QString error;
    EXPECT_FALSE(ShareQueue::Open(c.path, error));
    EXPECT_TRUE(error.contains(QLatin1String(c.error_part))) << error.toStdString();
    EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
    EXPECT_EQ(ReadAll(c.path), before);
    // A write-ahead log beside the file would show that it had been switched to that journal mode
    // before it was recognised as foreign.
    EXPECT_FALSE(QFile::exists(c.path + QStringLiteral("-wal")));
  }
  QString error;
  // Open does not create missing folders; it fails and gives a reason.
  EXPECT_FALSE(ShareQueue::Open(dir_.filePath(QStringLiteral("missing/queue.sqlite")), error));
  EXPECT_FALSE(error.isEmpty());

  // A file where the queue keeps its staged beacons that is something else: the queue is refused.
  const QString staging = ShareQueue::StagingPath(Path());
  EXPECT_EQ(staging, dir_.filePath(QStringLiteral("queue-staged.sqlite")));
  // The queue file does not exist yet at this point, so the foreign staging file alone has to
  // cause the refusal. QFile::copy does not overwrite, hence the assertion that it succeeded.
  ASSERT_TRUE(QFile::copy(database, staging));
  const QByteArray before = ReadAll(staging);
  EXPECT_FALSE(ShareQueue::Open(Path(), error));
  EXPECT_TRUE(error.contains(QStringLiteral("%1 is not a share queue's staging file").arg(staging))) << error.toStdString();
  EXPECT_EQ(ReadAll(staging), before);
}

// A live reception stages its beacons; they count and are listed as waiting, outlast the program,
// and become queue rows only when a sender asks for due rows, with the same never-twice rule.
TEST_F(ShareQueueTest, StagedBeaconsWaitUntilASenderQueuesThemAndNeverTwice) {
  // Add takes a pointer and a length, here the three letters without the closing zero.
  StagedBeacons staged;
  staged.Add("one", 3, At(1000));
  staged.Add("two", 3, At(2000));
  {
    auto queue = Open();
    ASSERT_TRUE(queue);
    ASSERT_TRUE(queue->BeginBatch());
    // One call stages every beacon for every server given: two beacons for two servers count as
    // four waiting.
    ASSERT_TRUE(queue->Stage(staged, kStation, {kServerA, kServerB}));
    ASSERT_TRUE(queue->CommitBatch());
    EXPECT_EQ(queue->Counts().waiting, 4);
  }
  // The program ended (or was killed) before its sender got to them.
  auto queue = Open();
  ASSERT_TRUE(queue);
  EXPECT_EQ(queue->Counts().waiting, 4);
  std::vector<QueuedBeacon> listed = queue->All();
  ASSERT_EQ(listed.size(), 4u);
  // By server, then by reception time, as the queue's own rows are.
  EXPECT_EQ(listed[0].server, kServerB);
  EXPECT_EQ(listed[0].frame, "one");
  EXPECT_EQ(listed[0].received, At(1000));
  EXPECT_EQ(listed[0].station.callsign, kStation.callsign);
  EXPECT_DOUBLE_EQ(listed[0].station.location.latitude, kStation.location.latitude);
  EXPECT_EQ(listed[0].station.norad_id, kStation.norad_id);
  // kServerA comes last because the servers are sorted as text, and "http:" is less than "https:".
  EXPECT_EQ(listed[3].server, kServerA);
  EXPECT_EQ(listed[3].frame, "two");
  // Id 0 marks a beacon that is only staged. It has no row yet that Remove, Retry or Fail could
  // name.
  for (const QueuedBeacon& row : listed) EXPECT_EQ(row.id, 0);

  // Asks for one row of one server, but all the staged beacons become rows, those for kServerB
  // too: the listing that follows has four entries and none with id 0.
  const std::vector<QueuedBeacon> due = queue->Due(kServerA, At(0), 1);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].frame, "one");
  EXPECT_EQ(due[0].received, At(1000));
  EXPECT_EQ(due[0].station.callsign, kStation.callsign);
  EXPECT_DOUBLE_EQ(due[0].station.location.longitude, kStation.location.longitude);
  listed = queue->All();
  ASSERT_EQ(listed.size(), 4u);
  for (const QueuedBeacon& row : listed) EXPECT_NE(row.id, 0);

  // The same beacons staged again, as after a program stopped between queueing staged beacons
  // and forgetting them: nothing new, also for what a server has taken since.
  ASSERT_TRUE(queue->Remove(due[0].id));
  // Stages all four again, this time outside a batch. Three match rows that still wait and the
  // fourth is what kServerA has just taken, so Due finds two for B and one for A.
  ASSERT_TRUE(queue->Stage(staged, kStation, {kServerA, kServerB}));
  EXPECT_EQ(queue->Due(kServerB, At(0), 10).size(), 2u);
  EXPECT_EQ(queue->Due(kServerA, At(0), 10).size(), 1u);
  // Counted after Due has dealt with the staged copies: 2 + 1, with none counted twice.
  EXPECT_EQ(queue->Counts().waiting, 3);
}

// A live reception keeping its recording beside the queue stages places in it: the beacons are
// cut from the kept recording when a sender needs them, also after the user deleted the
// recording, and the kept one goes once nothing needs it and its reception has ended.
TEST_F(ShareQueueTest, StagedRangesAreCutFromTheKeptRecordingWhateverBecameOfTheRecording) {
  const QString recording = dir_.filePath(QStringLiteral("QIB2_20261214-220000.kss"));
  test::Bytes bytes;
  // Each beacon follows a timestamp frame that gives its reception time, so beacon n was received
  // at 1000 * n.
  for (int n = 1; n <= 3; ++n) {
    AppendKissTimestamp(At(1000 * n), bytes);
    const test::Bytes beacon = test::NumberedBeacon(n).Kiss();
    bytes.insert(bytes.end(), beacon.begin(), beacon.end());
  }
  ASSERT_TRUE(WriteBytes(recording, bytes));
  // The whole load, and where it stands after the first beacon.
  std::vector<QByteArray> frames;
  CaptureLoader loader;
  FrameList sink(frames);
  BeaconSink* const sinks[] = {&sink};
  loader.StartLoad();
  // A third of the bytes is the end of the first beacon only if the three pairs of timestamp and
  // beacon are equally long. The AtPoint assertion guards this: a cut inside a frame would stop
  // the test there.
  const std::size_t first = bytes.size() / 3;
  loader.Feed(std::span(bytes).first(first), sinks);
  ASSERT_TRUE(loader.AtPoint());
  // Holds what a later load needs to go on from here. It must be taken before the next Feed moves
  // the loader on.
  const LoadPoint after_first = loader.Point();
  loader.Feed(std::span(bytes).subspan(first), sinks);
  ASSERT_EQ(frames.size(), 3u);

  QString error;
  // The kept recording gets a name of its own in the queue's folder, and its content must stay
  // readable after the original is deleted further down.
  std::unique_ptr<KeptRecording> kept = KeptRecording::Keep(ShareQueue::RecordingsFolder(Path()), recording, error);
  ASSERT_TRUE(kept) << error.toStdString();
  const QString link = QDir(ShareQueue::RecordingsFolder(Path())).filePath(kept->Name());
  {
    auto queue = Open();
    ASSERT_TRUE(queue);
    ASSERT_TRUE(queue->BeginBatch());
    // A range is a kept recording's name, the point where loading starts, the offset where it ends
    // and the number of beacons between. The first range runs from the beginning to after_first
    // and holds one beacon; the second goes on from there to the end and holds two.
    ASSERT_TRUE(queue->StageRange({kept->Name(), LoadPoint{}, after_first.offset, 1}, kStation, {kServerA, kServerB}));
    ASSERT_TRUE(queue->StageRange({kept->Name(), after_first, static_cast<std::int64_t>(bytes.size()), 2}, kStation,
                                  {kServerA, kServerB}));
    ASSERT_TRUE(queue->CommitBatch());
  }
  ASSERT_TRUE(QFile::remove(recording));
  auto queue = Open();
  ASSERT_TRUE(queue);
  // One beacon and two more, each for two servers: (1 + 2) * 2 = 6.
  EXPECT_EQ(queue->Counts().waiting, 6);
  const std::vector<QueuedBeacon> listed = queue->All();
  ASSERT_EQ(listed.size(), 6u);
  EXPECT_EQ(listed[0].frame, frames[0]);
  EXPECT_EQ(listed[0].id, 0);

  const std::vector<QueuedBeacon> due = queue->Due(kServerA, At(0), 10);
  ASSERT_EQ(due.size(), 3u);
  // The frames cut from the kept recording must equal those of the direct load. The second range
  // starts in the middle of the recording, so this also shows that loading resumes correctly from
  // a stored point.
  for (std::size_t i = 0; i < due.size(); ++i) {
    EXPECT_EQ(due[i].frame, frames[i]) << i;
    EXPECT_EQ(due[i].received, At(1000 * static_cast<std::int64_t>(i + 1))) << i;
    EXPECT_EQ(due[i].station.callsign, kStation.callsign);
  }
  EXPECT_EQ(queue->Due(kServerB, At(0), 10).size(), 3u);
  // Still six: the ranges were turned into rows, not counted beside them.
  EXPECT_EQ(queue->Counts().waiting, 6);
  // Its reception still runs: the kept recording stays, however often the queue is opened.
  EXPECT_TRUE(Open());
  EXPECT_TRUE(QFile::exists(link));
  // Ending the hold on the recording comes first, since the file stays while its reception runs.
  // The name is then taken from the link path, because the object that knew it is gone.
  kept.reset();
  queue->ForgetRecording(QFileInfo(link).fileName());
  EXPECT_FALSE(QFile::exists(link));
}

TEST_F(ShareQueueTest, AStagedRangeWhoseKeptRecordingIsGoneHoldsUpNothingAfterIt) {
  const QString recording = dir_.filePath(QStringLiteral("QIB2_20261214-220000.kss"));
  test::Bytes bytes;
  AppendKissTimestamp(At(1000), bytes);
  const test::Bytes beacon = test::NumberedBeacon(1).Kiss();
  bytes.insert(bytes.end(), beacon.begin(), beacon.end());
  ASSERT_TRUE(WriteBytes(recording, bytes));
  QString error;
  // Keeps the same recording twice. The names must differ, or deleting one file below would take
  // the other range's data too.
  std::unique_ptr<KeptRecording> gone = KeptRecording::Keep(ShareQueue::RecordingsFolder(Path()), recording, error);
  std::unique_ptr<KeptRecording> kept = KeptRecording::Keep(ShareQueue::RecordingsFolder(Path()), recording, error);
  ASSERT_TRUE(gone && kept) << error.toStdString();
  EXPECT_NE(gone->Name(), kept->Name());
  auto queue = Open();
  ASSERT_TRUE(queue);
  const auto whole = static_cast<std::int64_t>(bytes.size());
  // The range that will be lost is staged first, so the queue meets the failure before it gets to
  // the good one.
  ASSERT_TRUE(queue->StageRange({gone->Name(), LoadPoint{}, whole, 1}, kStation, {kServerA}));
  ASSERT_TRUE(queue->StageRange({kept->Name(), LoadPoint{}, whole, 1}, kStation, {kServerA}));
  ASSERT_TRUE(QFile::remove(QDir(ShareQueue::RecordingsFolder(Path())).filePath(gone->Name())));

  const std::vector<QueuedBeacon> due = queue->Due(kServerA, At(0), 10);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].received, At(1000));
  // Both ranges hold the same beacon for the same server, so one due row alone would not show that
  // the first failed; the error text does.
  EXPECT_TRUE(queue->LastError().contains(QStringLiteral("lost"))) << queue->LastError().toStdString();
  // The lost range no longer counts as waiting, so only the beacon that could be cut is left.
  EXPECT_EQ(queue->Counts().waiting, 1);
}

TEST_F(ShareQueueTest, ABatchIsKeptWholeOnCommitAndNotAtAllWithout) {
  {
    auto queue = Open();
    ASSERT_TRUE(queue);
    ASSERT_TRUE(queue->BeginBatch());
    EXPECT_EQ(queue->Enqueue("one", At(1), kStation, {kServerA, kServerB}), 2);
    // Rows of the open batch already count as duplicates before it is committed.
    EXPECT_EQ(queue->Enqueue("one", At(1), kStation, {kServerA}), 0);
    EXPECT_EQ(queue->Enqueue("two", At(2), kStation, {kServerA}), 1);
    ASSERT_TRUE(queue->CommitBatch());
    // Closed in the middle of a batch: none of it stays.
    ASSERT_TRUE(queue->BeginBatch());
    // Reports one row added, although the queue is closed without CommitBatch and the row goes
    // with it.
    EXPECT_EQ(queue->Enqueue("three", At(3), kStation, {kServerA}), 1);
  }
  auto queue = Open();
  ASSERT_TRUE(queue);
  // "one" for two servers and "two" for one make three; "three" is missing. Two of them are for
  // kServerA.
  EXPECT_EQ(queue->Counts().waiting, 3);
  EXPECT_EQ(queue->Due(kServerA, At(0), 10).size(), 2u);
}

// Qt registers database connections by name for the whole program, and adding a name again
// replaces the earlier connection. Two queues therefore need different names, or one would work on
// the other's file.
TEST_F(ShareQueueTest, TwoQueuesOpenAtOnceKeepTheirOwnConnections) {
  auto first = Open();
  QString error;
  auto second = ShareQueue::Open(dir_.filePath(QStringLiteral("second.sqlite")), error);
  ASSERT_TRUE(first && second) << error.toStdString();
  EXPECT_EQ(first->Enqueue("frame", At(1), kStation, {kServerA}), 1);
  EXPECT_EQ(second->Counts().waiting, 0);
  // Closing the first queue must remove its own connection only; the second has to be able to
  // write afterwards.
  first.reset();
  EXPECT_EQ(second->Enqueue("frame", At(1), kStation, {kServerA}), 1);
}

}  // namespace
}  // namespace qib2
