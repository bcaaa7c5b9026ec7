#include "serve/collection_server.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <thread>

#include "serve/serve_client.h"
#include "serve/submission_report.h"
#include "serve/serve_fixture.h"
#include "support/beacon_bytes.h"

namespace qib2::servetest {
namespace {

using namespace std::chrono_literals;

class CollectionServerTest : public ServeFixture {};

QJsonObject Health(quint16 port) {
  const HttpAnswer answer = Exchange(port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(answer.status, 200);
  return QJsonDocument::fromJson(answer.body).object();
}

// Stations submit in each form clients use, and the archive holds what they heard; a report sent
// again is answered the same and stored once.
TEST_F(CollectionServerTest, StoresEachSubmissionOnceAndAnswersCreated) {
  Start();
  const QByteArray query = Submission(QStringLiteral("OK1XYZ"), 1'765'000'001'000);
  const struct {
    const char* name;
    QByteArray request;
  } cases[] = {
      {"form body to /", PostRequest(Submission(QStringLiteral("DL1ABC"), 1'765'000'000'000))},
      {"form body to /api/telemetry/", PostRequest(Submission(QStringLiteral("G4XYZ"), 1'765'000'000'500), "/api/telemetry/")},
      {"fields in the query of an empty POST",
       "POST /api/telemetry/?" + query + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer answer = Serving([&] { return Exchange(port_, c.request); });
    EXPECT_EQ(answer.status, 201);
    EXPECT_TRUE(answer.body.isEmpty()) << answer.body.toStdString();
  }
  const std::vector<BeaconReception> kept = kept_.Kept();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept_.Beacons(), 1);
  EXPECT_EQ(kept[0].station, QStringLiteral("DL1ABC"));
  EXPECT_EQ(kept[2].station, QStringLiteral("OK1XYZ"));
  EXPECT_EQ(kept[2].received, ReceptionTime(std::chrono::milliseconds(1'765'000'001'000)));
  ASSERT_TRUE(kept[0].location);
  EXPECT_NEAR(kept[0].location->latitude, 49.73145, 1e-9);
  EXPECT_NEAR(kept[0].location->longitude, 8.95564, 1e-9);

  const HttpAnswer again = Serving([&] { return Exchange(port_, cases[0].request); });
  EXPECT_EQ(again.status, 201);
  EXPECT_EQ(kept_.Kept().size(), 3u);
  const QJsonObject health = Serving([&] { return Health(port_); });
  EXPECT_EQ(health.value(QStringLiteral("accepted")).toInt(), 3);
  EXPECT_EQ(health.value(QStringLiteral("new_beacons")).toInt(), 1);
  EXPECT_EQ(health.value(QStringLiteral("duplicates")).toInt(), 1);
  EXPECT_TRUE(log_.isEmpty()) << log_.join(u'\n').toStdString();
}

// Many stations at once over keep-alive connections: every answer waits for its batch, and the
// batches are fewer than the submissions.
TEST_F(CollectionServerTest, AnswersEverySubmissionOfABatchAfterItsCommit) {
  Start();
  constexpr int kClients = 20;
  constexpr int kEach = 25;
  const int created = Serving([&] {
    std::vector<std::future<int>> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.push_back(std::async(std::launch::async, [&, c] {
        RawClient client(port_);
        int ok = 0;
        for (int i = 0; i < kEach; ++i) {
          if (!client.Send(PostRequest(Submission(QStringLiteral("DL%1AB").arg(c), 1'765'000'000'000 + i)))) break;
          ok += client.Read().status == 201 ? 1 : 0;
        }
        return ok;
      }));
    }
    int sum = 0;
    for (auto& client : clients) sum += client.get();
    return sum;
  });
  EXPECT_EQ(created, kClients * kEach);
  EXPECT_EQ(kept_.Kept().size(), static_cast<std::size_t>(kClients * kEach));
  EXPECT_LT(kept_.Batches(), kClients * kEach);
  EXPECT_EQ(server_->Counts().accepted, kClients * kEach);
}

// Requests sent one after another without waiting (pipelined) are answered in their order, a
// refusal or /health behind a submission still being stored included.
TEST_F(CollectionServerTest, AnswersPipelinedRequestsInOrder) {
  Start();
  const auto statuses = Serving([&] {
    RawClient client(port_);
    client.Send(PostRequest(Submission(QStringLiteral("DL1ABC"), 1'765'000'000'000)) + PostRequest("noradID=1") +
                "GET /health HTTP/1.1\r\nHost: x\r\n\r\n" + PostRequest(Submission(QStringLiteral("DL1ABC"), 1'765'000'000'001)) +
                PostRequest("frame=zz"));
    std::vector<int> read;
    for (int i = 0; i < 5; ++i) read.push_back(client.Read().status);
    return read;
  });
  EXPECT_EQ(statuses, (std::vector<int>{201, 400, 200, 201, 400}));
  EXPECT_EQ(kept_.Kept().size(), 2u);
}

// Each reason a submission is refused: 400 with the reason in words, one log line naming the
// client and the status, nothing stored, counted by the field at fault.
TEST_F(CollectionServerTest, RefusesBadSubmissionsWithTheReason) {
  Start();
  const auto with = [](const char* name, const QByteArray& value) {
    QByteArray body;
    for (QByteArray pair : Submission().split('&')) {
      if (pair.startsWith(QByteArray(name) + '=')) pair = QByteArray(name) + '=' + value;
      body += (body.isEmpty() ? "" : "&") + pair;
    }
    return body;
  };
  QByteArray other_station = BeaconAx25();
  other_station[8] = static_cast<char>('X' << 1);  // the source callsign's "QIB" becomes "XIB"
  QByteArray command_nine;
  const struct {
    const char* name;
    QByteArray body;
    const char* family;
  } cases[] = {
      {"another satellite", with("noradID", "12345"), "noradID"},
      {"frame not hexadecimal", with("frame", "C0FFEEZZ"), "frame"},
      {"odd hex digits", with("frame", BeaconAx25().toHex() + "A"), "frame"},
      {"callsign not UTF-8", with("source", "DL1%FF%FE"), "source"},
      {"callsign with SQL", with("source", "DL1ABC%27%3B+DROP+TABLE+beacons%3B--"), "source"},
      {"callsign with a line break", with("source", "DL1ABC%0A2026-01-01+forged"), "source"},
      {"callsign whose upper case is ASCII", with("source", "%C4%B1K1ABC"), "source"},
      {"time without zone", with("timestamp", "2026-01-01T00:00:00"), "timestamp"},
      {"time not a time", with("timestamp", "yesterday"), "timestamp"},
      {"frame of another station", Submission(QStringLiteral("DL1ABC"), 1'765'000'000'000, other_station), "frame"},
      {"frame too short for a beacon", Submission(QStringLiteral("DL1ABC"), 1'765'000'000'000, BeaconAx25().left(100)), "frame"},
      {"no fields at all", "hello", "noradID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    const HttpAnswer answer = Serving([&] { return Exchange(port_, PostRequest(c.body)); });
    EXPECT_EQ(answer.status, 400);
    EXPECT_TRUE(answer.body.startsWith(QByteArray(c.family) + ':')) << answer.body.toStdString();
    ASSERT_EQ(log_.size(), 1);
    EXPECT_TRUE(log_[0].contains(QStringLiteral(" 127.0.0.1 400 ") + QLatin1String(c.family))) << log_[0].toStdString();
    EXPECT_FALSE(log_[0].contains(u'\n'));
  }
  const HttpAnswer other = Serving(
      [&] { return Exchange(port_, PostRequest(Submission(QStringLiteral("DL1ABC"), 1'765'000'000'000, other_station))); });
  EXPECT_EQ(other.body, QByteArray("frame: not a QIB-2 beacon\n"));
  EXPECT_TRUE(kept_.Kept().empty());
  EXPECT_EQ(server_->Counts().rejected.at(QStringLiteral("source")), 4);
  EXPECT_EQ(server_->Counts().accepted, 0);
}

// What is not a submission: the wrong path or method, and an archive that cannot take the batch.
TEST_F(CollectionServerTest, AnswersOtherRequestsAndArchiveFailures) {
  Start();
  const struct {
    const char* name;
    QByteArray request;
    int status;
  } cases[] = {
      {"unknown path", PostRequest(Submission(), "/upload"), 404},
      {"GET of the submission path", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
      {"POST to /health", PostRequest("x", "/health"), 405},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Serving([&] { return Exchange(port_, c.request); }).status, c.status);
  }
  // Bytes that are not HTTP: refused and the connection closes.
  EXPECT_TRUE(Serving([&] {
    RawClient client(port_);
    client.Send("HELLO THERE\r\n\r\n");
    return client.ClosedWithin(5s);
  }));
  EXPECT_TRUE(ServeUntil([&] { return server_->OpenConnections() == 0; }));
  // The database's words (here a constraint and a key) go to the operator's log, not to clients:
  // once while they stay the same, batch after batch, and once more when the archive stores again.
  log_.clear();
  const QString why =
      QStringLiteral("ERROR: duplicate key value violates unique constraint \"receptions_pkey\" DETAIL: Key (beacon_id)=(7)");
  for (int batch = 0; batch < 3; ++batch) {
    kept_.FailNext(why);
    const HttpAnswer failed = Serving([&] { return Exchange(port_, PostRequest(Submission())); });
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(failed.body, QByteArray("archive: cannot store submissions now, try again later\n"));
  }
  EXPECT_EQ(Serving([&] { return Exchange(port_, PostRequest(Submission())); }).status, 201);
  EXPECT_EQ(kept_.Kept().size(), 1u);
  ASSERT_EQ(log_.size(), 2) << log_.join(u'\n').toStdString();
  EXPECT_TRUE(log_[0].contains(QStringLiteral("receptions_pkey"))) << log_[0].toStdString();
  EXPECT_TRUE(log_[1].endsWith(QStringLiteral("archive: storing submissions again"))) << log_[1].toStdString();
}

}  // namespace
}  // namespace qib2::servetest

namespace qib2::servetest {
namespace {

// The beacon test a capture's frames pass, on a frame as a station sends it (no KISS byte).
TEST(SubmissionReportTest, TakesTheSatellitesBeaconsOnly) {
  const auto submission = [](const QByteArray& frame) {
    SidsSubmission s;
    s.station.callsign = QStringLiteral("DL1ABC");
    s.frame = frame;
    return s;
  };
  const SubmittedReport beacon = ReportOf(submission(BeaconAx25()));
  ASSERT_TRUE(beacon.report) << beacon.error.toStdString();
  EXPECT_EQ(beacon.report->frame, test::BeaconBytes::Nominal().Positions());
  QByteArray other = BeaconAx25();
  other[8] = static_cast<char>('X' << 1);
  const QByteArray longest = BeaconAx25() + QByteArray(kSidsLongestFrame - BeaconAx25().size(), '\0');
  const struct {
    const char* name;
    QByteArray frame;
    bool beacon;
  } cases[] = {
      {"another station", other, false},
      {"one byte short", BeaconAx25().chopped(1), false},
      {"the longest frame a submission takes", longest, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SubmittedReport report = ReportOf(submission(c.frame));
    EXPECT_EQ(report.report.has_value(), c.beacon);
    if (!c.beacon) {
      EXPECT_EQ(report.error, QStringLiteral("frame: not a QIB-2 beacon"));
    }
  }
}

}  // namespace
}  // namespace qib2::servetest
