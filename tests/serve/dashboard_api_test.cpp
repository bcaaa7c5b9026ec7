// The dashboard's API as scripts meet it, on SQLite and on PostgreSQL, from qib2-decode --serve
// itself: the newest beacon is what the window shows, the CSV what --export-csv writes, the
// reduced series and stations hold every beacon, bad requests are refused with the reason, and an
// event stream hears of every beacon stored, on PostgreSQL from another replica too.

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "beacon/decode.h"
#include "serve/latest_json.h"
#include "serve/serve_client.h"
#include "serve/serve_fixture.h"
#include "support/archive_backend.h"
#include "support/beacon_bytes.h"
#include "support/program_environment.h"
#include "texts/window_texts.h"

namespace qib2::servetest {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kFirstTime = 1'362'925'325;  // 2013-03-10T14:22:05Z
constexpr int kBeacons = 30;

BeaconFrame Beacon(int n) {
  return test::BeaconBytes::Nominal().I32(29, kFirstTime + 60 * n).Byte(212, static_cast<std::uint8_t>(190 + n % 25)).Positions();
}

QByteArray SubmissionOf(int n, const QString& station) {
  const BeaconFrame frame = Beacon(n);
  const QByteArray ax25(reinterpret_cast<const char*>(frame.data() + 1), static_cast<qsizetype>(frame.size() - 1));
  return PostRequest(Submission(station, (static_cast<std::int64_t>(kFirstTime) + 60 * n + 1) * 1000, ax25));
}

// A GET as HTTP/1.0: every answer, streamed or not, ends with the connection.
HttpAnswer Get(quint16 port, const QByteArray& target) {
  RawClient client(port);
  if (!client.Connected() || !client.Send("GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")) return {};
  const QByteArray all = client.ReadToEnd();
  const qsizetype end = all.indexOf("\r\n\r\n");
  if (end < 0) return {};
  HttpAnswer answer;
  answer.status = all.mid(9, 3).toInt();
  for (const QByteArray& line : all.left(end).split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) answer.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
  }
  answer.body = all.mid(end + 4);
  return answer;
}

// `qib2-decode --serve` on the test's archive, with the limits file given.
class Server {
 public:
  Server(const QString& archive, const QString& home, const QString& limits, const QStringList& more = {}) {
    static const QRegularExpression serving(QStringLiteral("serving http on 127\\.0\\.0\\.1:(\\d+) "));
    process_.setProcessEnvironment(test::ProgramEnvironment(home));
    process_.start(QStringLiteral(QIB2_DECODE_PROGRAM),
                   QStringList{QStringLiteral("--serve"), QStringLiteral("127.0.0.1:%1").arg(FreePort()),
                               QStringLiteral("--archive"), archive, QStringLiteral("--norad"), QString::number(kNorad),
                               QStringLiteral("--limits"), limits, QStringLiteral("--limit"), QStringLiteral("rate=0"),
                               QStringLiteral("--limit"), QStringLiteral("viewer-rate=0")} +
                       more);
    if (!process_.waitForStarted(30'000)) return;
    QRegularExpressionMatch match;
    while (!(match = serving.match(output_)).hasMatch() && process_.waitForReadyRead(60'000)) {
      output_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
    }
    if (match.hasMatch()) port_ = match.captured(1).toUShort();
  }
  ~Server() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(60'000)) process_.kill();
  }
  quint16 Port() const { return port_; }
  QString Why() { return output_ + QString::fromLocal8Bit(process_.readAllStandardError()); }

 private:
  QProcess process_;
  QString output_;
  quint16 port_ = 0;
};

class DashboardApiTest : public archivetest::BackendTest {
 protected:
  void SetUp() override {
    archivetest::BackendTest::SetUp();
    if (IsSkipped()) return;
    QFile limits(home_.filePath(QStringLiteral("qib2.limits")));
    ASSERT_TRUE(limits.open(QIODevice::WriteOnly));
    limits.write("114 1.0 2.0 3.0 4.0\n27 -40 - - 85\n");
    limits_ = limits.fileName();
  }
  std::unique_ptr<Server> StartServer(const QStringList& more = {}) {
    auto server = std::make_unique<Server>(place_->Address(), home_.path(), limits_, more);
    EXPECT_NE(server->Port(), 0) << server->Why().toStdString();
    return server;
  }
  // What `qib2-decode --archive --export-csv` writes, with the range options given.
  QByteArray Exported(const QStringList& range) {
    const QString csv = home_.filePath(QStringLiteral("export.csv"));
    QFile::remove(csv);
    QProcess exporting;
    exporting.setProcessEnvironment(test::ProgramEnvironment(home_.path()));
    exporting.start(QStringLiteral(QIB2_DECODE_PROGRAM),
                    QStringList{QStringLiteral("--archive"), place_->Address(), QStringLiteral("--export-csv"), csv} + range);
    EXPECT_TRUE(exporting.waitForFinished(120'000));
    EXPECT_EQ(exporting.exitCode(), 0) << exporting.readAllStandardError().toStdString();
    QFile file(csv);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir home_;
  QString limits_;
};

TEST_P(DashboardApiTest, AnswersAreTheWindowsTextsAndTheExportsCsv) {
  const std::unique_ptr<Server> server = StartServer();
  ASSERT_NE(server->Port(), 0);
  const quint16 port = server->Port();
  // Stored out of order: the newest by FCPU time is not the last stored.
  for (int n = 0; n < kBeacons; ++n) {
    const int beacon = n == kBeacons - 1 ? kBeacons / 2 : (n >= kBeacons / 2 ? n + 1 : n);
    ASSERT_EQ(Exchange(port, SubmissionOf(beacon, n % 2 == 0 ? QStringLiteral("DL1ABC") : QStringLiteral("OK1XYZ"))).status, 201);
  }

  const HttpAnswer latest = Get(port, "/api/latest");
  ASSERT_EQ(latest.status, 200) << latest.body.toStdString();
  EXPECT_EQ(latest.headers.at("content-type"), "application/json");
  const QJsonObject newest = QJsonDocument::fromJson(latest.body).object();
  BeaconRecord record;
  DecodeBeacon(Beacon(kBeacons - 1), record);
  const WindowTexts shown = ShownRecord(record, TextFormats(QLocale::c()));
  const QJsonArray channels = newest.value(QStringLiteral("channels")).toArray();
  ASSERT_EQ(channels.size(), kChannelCount);
  for (int k = 1; k <= kChannelCount; ++k) {
    const QJsonObject channel = channels[k - 1].toObject();
    const auto i = static_cast<std::size_t>(k);
    EXPECT_EQ(channel.value(QStringLiteral("channel")).toInt(), k);
    EXPECT_EQ(channel.value(QStringLiteral("text")).toString(), QString::fromStdString(shown.values[i])) << "channel " << k;
    EXPECT_EQ(channel.value(QStringLiteral("caption")).toString(), QString::fromStdString(shown.captions[i]).trimmed());
    const char* state = k == 114 ? "yellow high" : (k == 27 ? "ok" : "none");
    EXPECT_EQ(channel.value(QStringLiteral("state")).toString(), QLatin1String(state)) << "channel " << k;
  }
  EXPECT_EQ(newest.value(QStringLiteral("fcpu_time")).toString(), FcpuIso(kFirstTime + 60 * (kBeacons - 1)));
  EXPECT_EQ(newest.value(QStringLiteral("heard")).toArray().first().toObject().value(QStringLiteral("station")).toString(),
            QStringLiteral("DL1ABC"));

  const HttpAnswer all = Get(port, "/api/beacons.csv");
  ASSERT_EQ(all.status, 200);
  EXPECT_EQ(all.body, Exported({}));
  const HttpAnswer part = Get(port, "/api/beacons.csv?from=2013-03-10T14:30:00Z&to=1362926705");
  ASSERT_EQ(part.status, 200);
  EXPECT_EQ(part.body, Exported({QStringLiteral("--from"), QStringLiteral("2013-03-10T14:30:00"), QStringLiteral("--to"),
                                 QStringLiteral("2013-03-10T14:45:05")}));
  EXPECT_EQ(part.body.count("\r\n"), 1 + 16);  // the header, then 14:30:05 to 14:45:05

  const HttpAnswer series = Get(port, "/api/series?channel=114&points=5");
  ASSERT_EQ(series.status, 200);
  const QJsonObject reduced = QJsonDocument::fromJson(series.body).object();
  EXPECT_EQ(reduced.value(QStringLiteral("values")).toInt(), kBeacons);
  EXPECT_LE(reduced.value(QStringLiteral("points")).toArray().size(), 10);
  EXPECT_GE(reduced.value(QStringLiteral("points")).toArray().size(), 5);

  const HttpAnswer stations = Get(port, "/api/stations");
  ASSERT_EQ(stations.status, 200);
  const QJsonArray listed = QJsonDocument::fromJson(stations.body).object().value(QStringLiteral("stations")).toArray();
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed[0].toObject().value(QStringLiteral("callsign")).toString(), QStringLiteral("DL1ABC"));
  EXPECT_EQ(listed[0].toObject().value(QStringLiteral("beacons")).toInt() +
                listed[1].toObject().value(QStringLiteral("beacons")).toInt(),
            kBeacons);
  EXPECT_DOUBLE_EQ(listed[1].toObject().value(QStringLiteral("latitude")).toDouble(), 49.73145);
}

TEST_P(DashboardApiTest, RefusesWhatItCannotAnswerWithTheReason) {
  const std::unique_ptr<Server> server = StartServer();
  ASSERT_NE(server->Port(), 0);
  const struct {
    const char* target;
    int status;
    const char* reason;
  } cases[] = {
      {"/api/series?channel=2", 400, "channel:"},
      {"/api/series?channel=149", 400, "channel:"},
      {"/api/series?channel=114&points=0", 400, "points:"},
      {"/api/series?channel=114&points=20000", 400, "points:"},
      {"/api/series?channel=114&from=yesterday", 400, "from:"},
      {"/api/beacons.csv?from=2013-03-11&to=2013-03-10", 400, "to: before from"},
      {"/api/nothing", 404, "no part of the API"},
  };
  for (const auto& c : cases) {
    const HttpAnswer answer = Get(server->Port(), c.target);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_TRUE(answer.body.contains(c.reason)) << c.target << ": " << answer.body.toStdString();
    EXPECT_TRUE(answer.headers.at("content-security-policy").contains("script-src 'self'")) << c.target;
  }
  const HttpAnswer post = Exchange(server->Port(), PostRequest("x", "/api/latest"));
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.headers.at("allow"), "GET, HEAD");
  // An empty archive has no newest beacon yet: an answer that says so, not an error.
  const HttpAnswer none = Get(server->Port(), "/api/latest");
  EXPECT_EQ(none.status, 200);
  EXPECT_TRUE(QJsonDocument::fromJson(none.body).object().value(QStringLiteral("fcpu_time")).isNull());
}

// With --viewer-tokens the telemetry needs a viewer's token (the page's script and styles do not),
// and event streams beyond their budget are refused while stations still submit.
TEST_P(DashboardApiTest, ViewerTokensAndTheStreamBudgetHold) {
  const QString tokens = home_.filePath(QStringLiteral("viewers"));
  QFile file(tokens);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("# the team\nwall-display s3cret-viewer-token\n");
  file.close();
  ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  const std::unique_ptr<Server> server =
      StartServer({QStringLiteral("--viewer-tokens"), tokens, QStringLiteral("--limit"), QStringLiteral("streams=1")});
  ASSERT_NE(server->Port(), 0);
  const quint16 port = server->Port();
  const struct {
    const char* request;
    int status;
  } cases[] = {
      {"GET / HTTP/1.0\r\n\r\n", 401},
      {"GET /api/latest HTTP/1.0\r\n\r\n", 401},
      {"GET /api/latest?token=wrong HTTP/1.0\r\n\r\n", 401},
      {"GET /api/latest HTTP/1.0\r\nAuthorization: Bearer s3cret-viewer-tokem\r\n\r\n", 401},
      {"GET /api/latest HTTP/1.0\r\nAuthorization: Bearer s3cret-viewer-token\r\n\r\n", 200},
      {"GET /?token=s3cret-viewer-token HTTP/1.0\r\n\r\n", 200},
      {"GET /dashboard.js HTTP/1.0\r\n\r\n", 200},
      {"GET /dashboard.css HTTP/1.0\r\n\r\n", 200},
  };
  for (const auto& c : cases) {
    RawClient client(port);
    ASSERT_TRUE(client.Send(c.request));
    const QByteArray answer = client.ReadToEnd();
    EXPECT_EQ(answer.mid(9, 3).toInt(), c.status) << c.request;
  }
  RawClient first(port);
  ASSERT_TRUE(first.Send("GET /api/events?token=s3cret-viewer-token HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  ASSERT_TRUE(first.ReadUntil("retry: 1000").contains("200 OK"));
  const HttpAnswer second = Get(port, "/api/events?token=s3cret-viewer-token");
  EXPECT_EQ(second.status, 503);
  EXPECT_TRUE(second.body.contains("event streams")) << second.body.toStdString();
  EXPECT_EQ(Exchange(port, SubmissionOf(1, QStringLiteral("DL1ABC"))).status, 201);
  EXPECT_FALSE(first.ReadUntil("event: beacon", 30s).isEmpty());
}

// On PostgreSQL, the beacon goes to one replica and the stream is opened on another.
TEST_P(DashboardApiTest, AnEventStreamHearsOfEveryBeaconStored) {
  const std::unique_ptr<Server> storing = StartServer();
  ASSERT_NE(storing->Port(), 0);
  const std::unique_ptr<Server> viewing = GetParam() == archivetest::Backend::kPostgres ? StartServer() : nullptr;
  const quint16 view_port = viewing ? viewing->Port() : storing->Port();
  ASSERT_NE(view_port, 0);
  RawClient stream(view_port);
  ASSERT_TRUE(stream.Send("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  const QByteArray head = stream.ReadUntil("retry: 1000");
  ASSERT_TRUE(head.contains("200 OK")) << head.toStdString();
  EXPECT_TRUE(head.contains("text/event-stream"));
  for (int n = 0; n < 3; ++n) {
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(Exchange(storing->Port(), SubmissionOf(n, QStringLiteral("DL1ABC"))).status, 201);
    const QByteArray event = stream.ReadUntil(FcpuIso(kFirstTime + 60 * n).toLatin1(), 30s);
    ASSERT_FALSE(event.isEmpty()) << "beacon " << n << " never reached the stream";
    EXPECT_TRUE(event.contains("event: beacon")) << event.toStdString();
    std::printf("beacon %d reached the %s stream %lld ms after its answer\n", n, viewing ? "other replica's" : "server's",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count()));
  }
  // The same beacon again is nothing new: no event.
  ASSERT_EQ(Exchange(storing->Port(), SubmissionOf(0, QStringLiteral("OK1XYZ"))).status, 201);
  ASSERT_EQ(Exchange(storing->Port(), SubmissionOf(3, QStringLiteral("OK1XYZ"))).status, 201);
  // What the stream holds up to the next beacon's event has no other in it.
  const QByteArray next = stream.ReadUntil(FcpuIso(kFirstTime + 180).toLatin1(), 30s);
  ASSERT_FALSE(next.isEmpty());
  EXPECT_EQ(next.count("event: beacon"), 1) << next.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, DashboardApiTest, archivetest::kBothBackends, archivetest::BackendName);

}  // namespace
}  // namespace qib2::servetest
