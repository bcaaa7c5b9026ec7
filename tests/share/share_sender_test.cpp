/*
 * Runs a ShareSender against scripted HTTP servers on the local machine and checks both ends: the
 * requests a server recorded, and the rows, attempts and waits left in the queue. A test queues
 * numbered beacons through the fixture, builds a sender on that queue, calls Kick and lets the
 * event loop run until the sender has settled. A server gives its scripted answers in order and
 * repeats the last one, so a script of one answer serves any number of requests. Table tests call
 * SetUp again for each case, which gives the case an empty queue file. The default first wait of
 * ten minutes keeps retries out of a test unless it asks for a shorter one.
 */
#include "share/share_sender.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QUrlQuery>
#include <map>
#include <set>

#include "share_sender_fixture.h"
#include "support/kiss_server.h"
#include "support/test_certificates.h"

namespace qib2 {
namespace {

using namespace std::chrono_literals;
using namespace sharetest;

TEST(ShareRetryWaitTest, DoublesFromTheFirstWaitUpToTheLongest) {
  const ShareSenderOptions options{5s, 30min, 30s};
  struct Case {
    int failures;
    std::chrono::milliseconds wait;
  };
  // The wait is the first wait times two to the power of failures - 1. Nine failures give 5 s *
  // 256 = 1280 s; ten would give 2560 s, which is over the 1800 s limit, so the limit applies. A
  // thousand failures check that the doubling stops at the limit and does not overflow.
  for (const Case& c : {Case{1, 5s}, Case{2, 10s}, Case{3, 20s}, Case{9, 1280s}, Case{10, 30min}, Case{1000, 30min}}) {
    EXPECT_EQ(RetryWait(c.failures, options), c.wait) << c.failures;
  }
}

TEST_F(ShareSenderTest, EveryRequestCarriesTheBeaconAndTheStationOnOneConnection) {
  HttpTestServer http({Answer::kCreated});
  const ShareSettings settings = Settings({Server(http.Url(), QString::fromLatin1(kToken))});
  Enqueue(settings, 3);
  ShareSender sender(*queue_, settings, Options());
  Settled settled(sender);
  sender.Kick();
  ASSERT_TRUE(RunUntilSettled(sender, settled, 3));

  ASSERT_EQ(http.Requests().size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    // The index works as the beacon number because the requests come oldest first over a single
    // connection.
    const sharetest::RecordedRequest& request = http.Requests()[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/telemetry/");
    EXPECT_EQ(request.headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.headers.at("authorization"), QByteArray("Bearer ") + kToken);
    const QUrlQuery form(QString::fromLatin1(request.body));
    // Exactly the seven fields read in this test, so an extra field in the form fails it too.
    EXPECT_EQ(form.queryItems(QUrl::FullyDecoded).size(), 7);
    EXPECT_EQ(form.queryItemValue(QStringLiteral("noradID")), QStringLiteral("25544"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("source")), QStringLiteral("DL1ABC"));
    // Beacon n is received 1,600,000,000 s + n s + 7 ms after the epoch, and that whole second is
    // 12:26:40 UTC. Beacon 1 therefore reads 12:26:41.007Z; the milliseconds must survive the
    // queue and the form.
    EXPECT_EQ(form.queryItemValue(QStringLiteral("timestamp"), QUrl::FullyDecoded),
              QStringLiteral("2020-09-13T12:26:%1.007Z").arg(40 + n));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("frame")), QString::fromLatin1(Frame(n).toHex().toUpper()));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("locator")), QStringLiteral("longLat"));
    // The fixture's longitude is -8.95564: the sign turns into the letter and the number goes out
    // without it.
    EXPECT_EQ(form.queryItemValue(QStringLiteral("longitude")), QStringLiteral("8.95564W"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("latitude")), QStringLiteral("49.73145N"));
  }
  // Kept alive: one connection carried them all.
  EXPECT_EQ(http.Connections(), 1);
  const ShareStatus status = sender.Status();
  EXPECT_EQ(status.sent, 3);
  EXPECT_EQ(status.waiting, 0);
  EXPECT_TRUE(Rows().empty());
}

// Three outcomes are possible: a 200 or 201 takes the row out, a 400 keeps it as failed for good,
// and a 500 or no whole answer leaves it waiting for another attempt. The status, the row and the
// answer's text must all agree on which one it was.
TEST_F(ShareSenderTest, EachAnswerSettlesTheRowItsWay) {
  struct Case {
    const char* name;
    Answer answer;
    bool removed;
    bool failed;
    int http_status;  // 0: no answer
    const char* text_part;
  };
  // With removed and failed both false, the row must still be waiting. The case without an answer
  // ends through the 1500 ms transfer timeout in Options.
  const Case cases[] = {
      {"201 empty", Answer::kCreated, true, false, 201, "201"},
      {"200 OK", Answer::kOk, true, false, 200, "200: OK"},
      {"400 with a reason", Answer::kBadRequest, false, true, 400, sharetest::kBadRequestText},
      {"500", Answer::kServerError, false, false, 500, "500: database is down"},
      {"no answer in time", Answer::kNever, false, false, 0, ""},
      {"reset mid-answer", Answer::kResetMidAnswer, false, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    HttpTestServer http({c.answer});
    const ShareSettings settings = Settings({Server(http.Url())});
    Enqueue(settings, 1);
    ShareSender sender(*queue_, settings, Options());
    Settled settled(sender);
    const auto started = std::chrono::system_clock::now();
    sender.Kick();
    ASSERT_TRUE(RunUntilSettled(sender, settled, 1));
    ASSERT_EQ(settled.last.last_answers.size(), 1u);
    const ServerAnswer& answer = settled.last.last_answers.begin()->second;
    EXPECT_EQ(answer.http_status, c.http_status);
    EXPECT_EQ(answer.ok, c.removed);
    EXPECT_TRUE(answer.text.contains(QLatin1String(c.text_part))) << answer.text.toStdString();
    EXPECT_EQ(settled.last.sent, c.removed ? 1 : 0);
    EXPECT_EQ(settled.last.failed, c.failed ? 1 : 0);
    EXPECT_EQ(settled.last.waiting, c.removed || c.failed ? 0 : 1);
    const std::vector<QueuedBeacon> rows = Rows();
    ASSERT_EQ(rows.size(), c.removed ? 0u : 1u);
    if (!c.removed) {
      EXPECT_EQ(rows[0].attempts, 1);
      // The reason kept in the queue is the same text the status shows, so it can still be read in
      // a later run.
      EXPECT_EQ(rows[0].last_error, answer.text);
      EXPECT_FALSE(rows[0].last_error.isEmpty());
      // A retry waits its first wait; a failure is never tried again. (The queue keeps whole
      // milliseconds, and a reset can come within the millisecond the sending started.)
      if (!c.failed) {
        EXPECT_GE(rows[0].next_attempt, std::chrono::floor<std::chrono::milliseconds>(started) + 10min);
      }
    }
    EXPECT_EQ(http.Requests().size(), 1u);
    queue_.reset();
  }
}

TEST_F(ShareSenderTest, RetriesWithGrowingWaitsPerServerAndAcrossRuns) {
  HttpTestServer failing({Answer::kServerError, Answer::kServerError, Answer::kCreated});
  HttpTestServer working({Answer::kCreated});
  const ShareSettings settings = Settings({Server(failing.Url()), Server(working.Url())});
  // Each beacon becomes one row per server, so this queues four rows. A server's rows are settled
  // without regard to the other server's.
  Enqueue(settings, 2);
  {
    // The block ends this sender before the queue it works on is closed and opened again.
    ShareSender sender(*queue_, settings, Options(200ms));
    Settled settled(sender);
    sender.Kick();
    // The working server takes both while the failing one waits after its first 500.
    ASSERT_TRUE(livetest::RunUntil([&] { return working.Requests().size() == 2 && failing.Requests().size() == 1; }));
    ASSERT_TRUE(livetest::RunUntil([&] { return failing.Requests().size() == 2 && sender.Idle(); }));
    const std::vector<QueuedBeacon> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    // The wait belongs to the server, not to the row: the first row is tried twice while the
    // second, behind it, is not tried at all. The two rows left are the failing server's, as the
    // working one has taken its own.
    EXPECT_EQ(rows[0].attempts, 2);
    EXPECT_EQ(rows[1].attempts, 0);
    // The second failure in a row waits twice as long: 400 ms from the attempt, not 200.
    EXPECT_GE(rows[0].next_attempt,
              std::chrono::time_point_cast<std::chrono::milliseconds>(failing.Requests()[1].arrived) + 400ms);
  }
  // The program stops; its next run sends what is left to the server, now answering 201.
  queue_.reset();
  QString error;
  queue_ = ShareQueue::Open(Path(), error);
  ASSERT_TRUE(queue_) << error.toStdString();
  ShareSender sender(*queue_, settings, Options(200ms));
  sender.Kick();
  ASSERT_TRUE(livetest::RunUntil([&] { return Rows().empty() && sender.Idle(); }));
  // The retry sent the same form again; the next run sent both beacons once more.
  ASSERT_EQ(failing.Requests().size(), 4u);
  // Requests 0 and 1 are the first beacon and its retry, so their bodies match. Requests 2 and 3
  // are the two beacons of the second run, so theirs differ.
  EXPECT_EQ(failing.Requests()[0].body, failing.Requests()[1].body);
  EXPECT_NE(failing.Requests()[2].body, failing.Requests()[3].body);
  EXPECT_EQ(working.Requests().size(), 2u);
}

// A backlog goes several requests at once, each row settled by its own answer and every first
// attempt started oldest first; a server that stops taking them gets nothing new until its wait
// is over, and that wait counts the failures in flight together as one.
TEST_F(ShareSenderTest, ABacklogGoesSeveralAtOnceWithEveryGuaranteeKept) {
  constexpr int kRows = 40;
  constexpr int kInFlight = 4;
  const auto first_wait = std::chrono::milliseconds(10min);
  const auto created = [](int count) { return std::vector<Answer>(static_cast<std::size_t>(count), Answer::kCreated); };
  const auto then = [](std::vector<Answer> script, std::initializer_list<Answer> more) {
    script.insert(script.end(), more);
    return script;
  };
  struct Case {
    const char* name;
    std::vector<Answer> script;
    int sent;
    int failed;
    int waiting;
  };
  // Answers are handed out by request, whichever connection it comes on. In the last case 20
  // requests get a 201 and each one after them a 500, which leaves 20 of the 40 rows waiting.
  const Case cases[] = {
      {"all taken", created(1), kRows, 0, 0},
      {"one refused among them", then(created(20), {Answer::kBadRequest, Answer::kCreated}), kRows - 1, 1, 0},
      {"the server breaks down", then(created(20), {Answer::kServerError}), 20, 0, kRows - 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    HttpTestServer http(c.script);
    const ShareSettings settings = Settings({Server(http.Url())});
    Enqueue(settings, kRows);
    ShareSenderOptions options = Options(first_wait);
    options.max_in_flight = kInFlight;
    ShareSender sender(*queue_, settings, options);
    Settled settled(sender);
    sender.Kick();
    // Rows may still be waiting here, so the end is the moment nothing is due, not an empty queue.
    ASSERT_TRUE(livetest::RunUntil([&] { return sender.NothingDueNow(); }));
    const ShareStatus status = sender.Status();
    EXPECT_EQ(status.sent, c.sent);
    EXPECT_EQ(status.failed, c.failed);
    EXPECT_EQ(status.waiting, c.waiting);
    const std::vector<sharetest::RecordedRequest>& requests = http.Requests();
    if (c.waiting == 0) {
      EXPECT_EQ(static_cast<int>(requests.size()), c.sent + c.failed);
    }
    // More than one connection shows that requests really overlapped; the upper bound shows that
    // max_in_flight is kept.
    EXPECT_GT(http.Connections(), 1);
    EXPECT_LE(http.Connections(), kInFlight);
    // Started oldest first: no beacon reaches the server more than the number in flight ahead of
    // its turn, and none twice.
    std::set<QByteArray> bodies;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const QString frame = QUrlQuery(QString::fromLatin1(requests[i].body)).queryItemValue(QStringLiteral("frame"));
      // The fixture fills the last 20 bytes of a frame with the beacon's number, so the last byte
      // tells which beacon a request carried.
      const int n = static_cast<int>(QByteArray::fromHex(frame.toLatin1()).back());
      // Request i is number i + 1 to arrive, and parallel connections may swap neighbours. With
      // four in flight, the first request to arrive may carry beacon 5 at most.
      EXPECT_LE(n, static_cast<int>(i) + 1 + kInFlight) << "request " << i;
      EXPECT_TRUE(bodies.insert(requests[i].body).second) << "sent twice: beacon " << n;
    }
    if (c.waiting > 0) {
      // Only the requests already in flight met the broken server: one failure, one first wait.
      EXPECT_LE(static_cast<int>(requests.size()), c.sent + kInFlight);
      // Up to four requests can fail together. Were each counted as a failure of its own, the wait
      // would double from 10 to 20 minutes and on to the 30-minute limit, far beyond the 2 s
      // allowed here.
      const auto latest = std::chrono::time_point_cast<std::chrono::milliseconds>(requests.back().arrived) + first_wait;
      for (const QueuedBeacon& row : Rows()) {
        EXPECT_LE(row.next_attempt, latest + 2s) << "a wait counted more than one failure";
        EXPECT_LE(row.attempts, 1);
      }
    }
    queue_.reset();
  }
}

// A live reception looks for due rows after every commit, also between a server's answer and the
// moment its row leaves the queue: a row the server has taken must not go out again then.
TEST_F(ShareSenderTest, RowsTakenButNotYetOutOfTheQueueAreNotSentAgain) {
  constexpr int kRows = 40;
  HttpTestServer http({Answer::kCreated});
  const ShareSettings settings = Settings({Server(http.Url())});
  Enqueue(settings, kRows);
  ShareSender sender(*queue_, settings, Options());
  // A timer of 0 ms fires on each pass of the event loop, so kicks also land between an answer and
  // the removal of its row.
  QTimer kicks;
  QObject::connect(&kicks, &QTimer::timeout, [&] { sender.Kick(); });
  kicks.start(0);
  ASSERT_TRUE(livetest::RunUntil([&] { return Rows().empty() && sender.Idle(); }));
  kicks.stop();
  std::map<QByteArray, int> sent;
  // Frame and timestamp differ from beacon to beacon, so the body identifies the beacon. Forty
  // requests with no body repeated mean that each beacon went out once.
  for (const sharetest::RecordedRequest& request : http.Requests()) ++sent[request.body];
  for (const auto& [body, times] : sent) EXPECT_EQ(times, 1) << body.toStdString();
  EXPECT_EQ(http.Requests().size(), static_cast<std::size_t>(kRows));
  EXPECT_EQ(sender.Status().sent, kRows);
}

TEST_F(ShareSenderTest, RefusedConnectionWaitsForTheNextAttempt) {
  const ShareSettings settings = Settings({Server(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(livetest::ClosedPort())))});
  Enqueue(settings, 1);
  ShareSender sender(*queue_, settings, Options());
  Settled settled(sender);
  sender.Kick();
  ASSERT_TRUE(RunUntilSettled(sender, settled, 1));
  const std::vector<QueuedBeacon> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  // A refused connection says nothing against the beacon, so the row keeps waiting like one that
  // got no answer.
  EXPECT_FALSE(rows[0].failed);
  EXPECT_TRUE(rows[0].last_error.contains(QLatin1String("refused"), Qt::CaseInsensitive)) << rows[0].last_error.toStdString();
}

TEST_F(ShareSenderTest, HttpsSendsOnlyToACertificateItCanVerify) {
  const sharetest::TestAuthority authority;
  struct Case {
    const char* name;
    const char* names;
    bool trust_authority;
    bool sent;
    const char* error_part = "";
  };
  // Each failing case breaks one condition: the second has a trusted authority but the wrong name,
  // the third the right name but an unknown authority. Passing either check alone must not be
  // enough.
  const Case cases[] = {
      {"trusted, for 127.0.0.1", "IP:127.0.0.1", true, true},
      {"for another name", "DNS:telemetry.example.org", true, false, "host name did not match"},
      {"from an authority nobody trusts", "IP:127.0.0.1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    HttpTestServer https({Answer::kCreated}, authority.Issue(QString::fromLatin1(c.names)));
    const ShareSettings settings = Settings({Server(https.Url(), QString::fromLatin1(kToken))});
    Enqueue(settings, 1);
    ShareSender sender(*queue_, settings, Options());
    // The authority has to be known before Kick, which starts the first handshake.
    if (c.trust_authority) sender.AddCaCertificates({authority.Certificate()});
    Settled settled(sender);
    sender.Kick();
    ASSERT_TRUE(RunUntilSettled(sender, settled, 1));
    EXPECT_EQ(Rows().empty(), c.sent);
    // Nothing, the token least of all, reaches a server whose certificate fails.
    EXPECT_EQ(https.Requests().size(), c.sent ? 1u : 0u);
    if (!c.sent) {
      // A failed handshake is a fault of the connection, so the beacon stays due for a later
      // attempt.
      EXPECT_FALSE(Rows()[0].failed);
      EXPECT_TRUE(Rows()[0].last_error.contains(QLatin1String("SSL handshake failed"))) << Rows()[0].last_error.toStdString();
      EXPECT_TRUE(Rows()[0].last_error.contains(QLatin1String(c.error_part))) << Rows()[0].last_error.toStdString();
    }
    queue_.reset();
  }
}

TEST_F(ShareSenderTest, SendsNothingWhileOffOrASettingIsMissing) {
  HttpTestServer http({Answer::kCreated});
  ShareSettings off = Settings({Server(http.Url())});
  // The rows are in the queue before sharing is off or the callsign is gone. Both senders work on
  // the same queue and must leave the two rows waiting.
  Enqueue(off, 2);
  off.enabled = false;
  ShareSettings no_callsign = Settings({Server(http.Url())});
  no_callsign.callsign.clear();
  for (const ShareSettings& settings : {off, no_callsign}) {
    ShareSender sender(*queue_, settings, Options());
    sender.Kick();
    // Nothing is expected to happen, so there is no event to wait for and the test gives the
    // sender a fixed time. Counting connections rather than requests also catches one that is
    // opened and left unused.
    livetest::RunFor(300ms);
    EXPECT_EQ(http.Connections(), 0);
    EXPECT_EQ(sender.Status().waiting, 2);
  }
}

TEST_F(ShareSenderTest, TheTokenNeverShowsInWhatIsKeptOrShown) {
  // This server repeats the Authorization header in its answer, which would carry the token into
  // the status and into the queue file.
  HttpTestServer http({Answer::kEchoAuthorization});
  const ShareSettings settings = Settings({Server(http.Url(), QString::fromLatin1(kToken))});
  Enqueue(settings, 1);
  ShareSender sender(*queue_, settings, Options());
  Settled settled(sender);
  sender.Kick();
  ASSERT_TRUE(RunUntilSettled(sender, settled, 1));
  ASSERT_EQ(http.Requests().size(), 1u);
  ASSERT_EQ(settled.last.last_answers.size(), 1u);
  const QString shown = settled.last.last_answers.begin()->second.text;
  const QString kept = Rows().at(0).last_error;
  for (const QString& text : {shown, kept}) {
    EXPECT_FALSE(text.contains(QLatin1String(kToken))) << text.toStdString();
    // The scheme's name must still be there: it proves that the echoed header reached the text and
    // that the token alone was taken out. An empty text would pass the check above.
    EXPECT_TRUE(text.contains(QLatin1String("refused Bearer"))) << text.toStdString();
  }
}

}  // namespace
}  // namespace qib2
