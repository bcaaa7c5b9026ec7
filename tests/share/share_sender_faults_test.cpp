// The sender under faults it cannot settle: busy servers, answers without end, a disk that fills
// under the queue, rows damaged on the disk. Whatever happens, a server sees each beacon about
// once, and a sender that cannot go on waits quietly.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUrlQuery>
#include <map>

#include "share/request_budget.h"
#include "share/retry_after.h"
#include "share_sender_fixture.h"
#include "support/scratch_mount.h"

namespace qib2 {
namespace {

using namespace std::chrono_literals;
using namespace sharetest;

QDateTime Utc(const char* text) {
  QDateTime time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
  time.setTimeZone(QTimeZone::utc());
  return time;
}

TEST(RetryAfterTest, ReadsSecondsAndEveryFormOfHttpDate) {
  const QDateTime now = Utc("1994-11-06T08:47:37");
  const struct {
    const char* value;
    std::optional<std::chrono::seconds> wait;
  } cases[] = {
      {"120", 120s},
      {" 7 ", 7s},
      {"0", 0s},
      {"Sun, 06 Nov 1994 08:49:37 GMT", 120s},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 120s},
      {"Sun Nov  6 08:49:37 1994", 120s},
      {"Sun, 06 Nov 1994 08:00:00 GMT", 0s},  // already past
      {"99999999999999999999", 999'999'999'999s},
      {"", std::nullopt},
      {"soon", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRetryAfter(c.value, now), c.wait) << c.value;
}

TEST(RequestBudgetTest, BoundsUnsettledRequestsPerKeyAndInAll) {
  using Clock = RequestBudget::Clock;
  const Clock::time_point t0{};
  RequestBudget budget({2, 5, 60s});
  EXPECT_FALSE(budget.BlockedUntil(1, t0));
  budget.SpendUnsettled(1, t0);
  budget.SpendUnsettled(1, t0 + 10s);
  // Two for key 1 in the minute: blocked until the first leaves the window; other keys go on.
  EXPECT_EQ(budget.BlockedUntil(1, t0 + 20s), t0 + 60s);
  EXPECT_FALSE(budget.BlockedUntil(2, t0 + 20s));
  EXPECT_FALSE(budget.BlockedUntil(1, t0 + 60s));
  for (std::int64_t key = 2; key <= 5; ++key) budget.SpendUnsettled(key, t0 + 61s);
  // Five in the window (the second of key 1 and four more): every key waits for the oldest.
  EXPECT_EQ(budget.BlockedUntil(9, t0 + 62s), t0 + 70s);
  EXPECT_FALSE(budget.BlockedUntil(9, t0 + 70s));
}

class SenderFaultTest : public ShareSenderTest {
 protected:
  // The rows' requests the server got, by beacon number.
  static std::map<int, int> SentPerBeacon(const HttpTestServer& http) {
    std::map<int, int> sent;
    for (const RecordedRequest& request : http.Requests()) {
      const QString frame = QUrlQuery(QString::fromLatin1(request.body)).queryItemValue(QStringLiteral("frame"));
      ++sent[static_cast<int>(QByteArray::fromHex(frame.toLatin1()).back())];
    }
    return sent;
  }
};

// 429 and 503 mean later, after the wait the server gives in seconds or as a date, or after the
// sender's own first wait without one; the beacon stays waiting, never failed.
TEST_F(SenderFaultTest, BusyServersAreTriedLaterAsTheirRetryAfterSays) {
  const auto in_two_minutes = [] {
    return QLocale(QLocale::English)
        .toString(QDateTime::currentDateTimeUtc().addSecs(120), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
  };
  const struct {
    const char* name;
    Answer answer;
    QByteArray retry_after;
    std::chrono::seconds wait;
  } cases[] = {
      {"429, seconds", Answer::kTooManyRequests, "120", 120s},
      {"429, a date", Answer::kTooManyRequests, in_two_minutes(), 118s},
      {"429 without Retry-After", Answer::kTooManyRequests, {}, 600s},
      {"503, seconds", Answer::kUnavailable, "300", 300s},
      {"503, a wait longer than a day", Answer::kUnavailable, "9999999", 24h},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    HttpTestServer http({c.answer});
    http.SetRetryAfter(c.retry_after);
    const ShareSettings settings = Settings({Server(http.Url())});
    Enqueue(settings, 3);
    ShareSender sender(*queue_, settings, Options());
    Settled settled(sender);
    const auto started = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    sender.Kick();
    ASSERT_TRUE(RunUntilSettled(sender, settled, 1));
    EXPECT_TRUE(sender.NothingDueNow());
    EXPECT_EQ(http.Requests().size(), 1u);
    const ShareStatus status = sender.Status();
    EXPECT_EQ(status.failed, 0);
    EXPECT_EQ(status.waiting, 3);
    const std::vector<QueuedBeacon> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0].failed);
    EXPECT_TRUE(rows[0].last_error.contains(QLatin1String("busy"))) << rows[0].last_error.toStdString();
    EXPECT_GE(rows[0].next_attempt, started + c.wait);
    EXPECT_LE(rows[0].next_attempt, started + c.wait + 10s);
    queue_.reset();
  }
}

TEST_F(SenderFaultTest, ABusyServerGetsTheBeaconOnceItsWaitIsOver) {
  HttpTestServer http({Answer::kTooManyRequests, Answer::kCreated});
  http.SetRetryAfter("1");
  const ShareSettings settings = Settings({Server(http.Url())});
  Enqueue(settings, 2);
  ShareSender sender(*queue_, settings, Options());
  sender.Kick();
  ASSERT_TRUE(livetest::RunUntil([&] { return Rows().empty() && sender.Idle(); }));
  ASSERT_EQ(http.Requests().size(), 3u);
  EXPECT_EQ(http.Requests()[0].body, http.Requests()[1].body);
  EXPECT_GE(http.Requests()[1].arrived - http.Requests()[0].arrived, 1s);
  EXPECT_EQ(sender.Status().sent, 2);
}

// A body far larger than any reason is not read to its end, and one that trickles in does not
// hold the request past the transfer timeout (Options: 1.5 s), though each byte comes well
// within it.
TEST_F(SenderFaultTest, AnAnswersBodyIsReadWithinItsBounds) {
  const struct {
    const char* name;
    Answer answer;
    bool taken;
    const char* text_part;
  } cases[] = {
      {"an endless body", Answer::kCreatedEndlessBody, true, "201: xxxx"},
      {"a trickling body", Answer::kCreatedTrickle, false, "no whole answer within 1500 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    HttpTestServer http({c.answer});
    const ShareSettings settings = Settings({Server(http.Url())});
    Enqueue(settings, 1);
    ShareSender sender(*queue_, settings, Options());
    Settled settled(sender);
    sender.Kick();
    ASSERT_TRUE(RunUntilSettled(sender, settled, 1));
    ASSERT_EQ(settled.last.last_answers.size(), 1u);
    const ServerAnswer& answer = settled.last.last_answers.begin()->second;
    EXPECT_EQ(answer.ok, c.taken);
    EXPECT_TRUE(answer.text.contains(QLatin1String(c.text_part))) << answer.text.toStdString();
    EXPECT_EQ(Rows().empty(), c.taken);
    // Settled long before the server could write the body: it is still at it.
    EXPECT_LT(http.BodyBytesWritten(), 300LL << 20);
    queue_.reset();
  }
}

// The queue's disk fills after the beacons are queued: the server takes the first, and the queue
// cannot take it out. Nothing more is sent until it can; then the rest goes, and the held one
// is taken out without being sent again.
TEST_F(SenderFaultTest, AFullDiskUnderTheQueueHoldsTheSendingInsteadOfRepeatingIt) {
  test::ScratchMount disk(4 << 20);
  if (!disk.IsMounted()) GTEST_SKIP() << disk.Problem().toStdString();
  constexpr int kBeacons = 30;
  QString error;
  queue_ = ShareQueue::Open(disk.Path(QStringLiteral("queue.sqlite")), error);
  ASSERT_TRUE(queue_) << error.toStdString();
  HttpTestServer http({Answer::kCreated});
  const ShareSettings settings = Settings({Server(http.Url())});
  Enqueue(settings, kBeacons);
  {
    // Every write from here on must grow the write-ahead log, which a full disk refuses.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("checkpoint"));
    db.setDatabaseName(disk.Path(QStringLiteral("queue.sqlite")));
    ASSERT_TRUE(db.open());
    QSqlQuery checkpoint(db);
    ASSERT_TRUE(checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    checkpoint.finish();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("checkpoint"));
  QFile filler(disk.Path(QStringLiteral("filler")));
  ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  for (qint64 chunk = 1 << 20; chunk > 0; chunk /= 2) {
    while (filler.write(QByteArray(chunk, 'f')) == chunk) {}
  }
  filler.close();

  ShareSenderOptions options = Options(100ms);
  options.longest_wait = 400ms;
  ShareSender sender(*queue_, settings, options);
  int faults = 0;
  sender.OnQueueFault([&](const QString&, std::chrono::milliseconds) { ++faults; });
  sender.Kick();
  // The queue was tried again several times, each time still full.
  ASSERT_TRUE(livetest::RunUntil([&] { return faults >= 4 && sender.Idle(); }));
  EXPECT_TRUE(sender.NothingDueNow());
  EXPECT_EQ(http.Requests().size(), 1u);
  const ShareStatus held = sender.Status();
  EXPECT_EQ(held.held, 1);
  EXPECT_FALSE(held.queue_error.isEmpty());

  ASSERT_TRUE(QFile::remove(disk.Path(QStringLiteral("filler"))));
  ASSERT_TRUE(livetest::RunUntil([&] { return Rows().empty() && sender.Idle(); }));
  EXPECT_EQ(http.Requests().size(), static_cast<std::size_t>(kBeacons));
  for (const auto& [beacon, times] : SentPerBeacon(http)) EXPECT_EQ(times, 1) << "beacon " << beacon;
  EXPECT_TRUE(sender.Status().queue_error.isEmpty());
  queue_.reset();
}

// One bit flipped in a queued row on the disk, in the row itself or in the index's copy of it:
// the row is set aside with the reason and never sent; the others go as ever.
TEST_F(SenderFaultTest, ARowDamagedOnTheDiskIsSetAsideNotSent) {
  const struct {
    const char* name;
    bool in_the_index;
    const char* reason;
  } cases[] = {
      {"the row's frame", false, "damaged on the disk: the row no longer matches its hash"},
      {"the index's copy of the frame", true, "damaged on the disk: the queue's index no longer holds the row as it is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    HttpTestServer http({Answer::kCreated});
    const ShareSettings settings = Settings({Server(http.Url())});
    Enqueue(settings, 3);
    // Closed, its log copied into the file; then the bit flips in the copy of beacon 2's frame
    // that the row (followed by its time and callsign) or the index (followed by the row's id)
    // holds.
    queue_.reset();
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QByteArray frame = Frame(2);
    qsizetype at = -1;
    for (qsizetype found = bytes.indexOf(frame); found >= 0; found = bytes.indexOf(frame, found + 1)) {
      const bool row_copy = bytes.mid(found + frame.size(), 16).contains("DL1ABC");
      if (row_copy != c.in_the_index) at = found;
    }
    ASSERT_GE(at, 0);
    bytes[at + frame.size() - 5] = static_cast<char>(bytes[at + frame.size() - 5] ^ 0x10);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    QString error;
    queue_ = ShareQueue::Open(Path(), error);
    ASSERT_TRUE(queue_) << error.toStdString();

    ShareSender sender(*queue_, settings, Options(100ms));
    QString set_aside;
    sender.OnSetAside([&](const QueuedBeacon&, const QString& reason) { set_aside = reason; });
    sender.Kick();
    ASSERT_TRUE(livetest::RunUntil([&] { return sender.NothingDueNow(); }));
    EXPECT_EQ(set_aside.toStdString(), c.reason);
    EXPECT_EQ(SentPerBeacon(http), (std::map<int, int>{{1, 1}, {3, 1}}));
    const ShareStatus status = sender.Status();
    EXPECT_EQ(status.sent, 2);
    EXPECT_EQ(status.set_aside, 1);
    EXPECT_EQ(status.waiting, 0);
    EXPECT_EQ(status.failed, 1);
    const std::vector<QueuedBeacon> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].set_aside);
    EXPECT_TRUE(rows[0].failed);
    EXPECT_EQ(rows[0].last_error.toStdString(), c.reason);
    // Set aside for good: a sender of the next run does not send it either.
    ShareSender next(*queue_, settings, Options(100ms));
    next.Kick();
    ASSERT_TRUE(livetest::RunUntil([&] { return next.NothingDueNow(); }));
    EXPECT_EQ(http.Requests().size(), 2u);
    queue_.reset();
  }
}

}  // namespace
}  // namespace qib2
