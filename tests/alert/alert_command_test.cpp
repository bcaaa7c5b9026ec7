// qib2-decode with alerts as the user runs it: a live reception from a KISS replay and the
// collection server each send one alert per change of a reported state to a hook on 127.0.0.1,
// with the values `--limits` reports for the same beacons, and none for a channel in limits.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>

#include "alert/limit_alert.h"
#include "alert_fixture.h"
#include "serve/serve_client.h"
#include "serve/serve_fixture.h"
#include "support/fixtures.h"
#include "support/http_test_server.h"
#include "support/kiss_server.h"
#include "support/live_support.h"
#include "support/program_environment.h"
#include "texts/text_formats.h"

namespace qib2 {
namespace {

using namespace std::chrono_literals;
using alerttest::kChanges;
using sharetest::Answer;
using sharetest::HttpTestServer;

class AlertCommandTest : public testing::Test {
 protected:
  void SetUp() override { limits_ = dir_.Write(QStringLiteral("tight.limits"), std::string(alerttest::kLimits)); }

  void Start(const QStringList& arguments) {
    process_.setProcessEnvironment(test::ProgramEnvironment(dir_.Path(QStringLiteral("home"))));
    process_.start(QStringLiteral(QIB2_DECODE_PROGRAM), arguments);
    ASSERT_TRUE(process_.waitForStarted());
  }
  QStringList Alerts() const {
    return {QStringLiteral("--limits"), limits_, QStringLiteral("--alert-webhook"),
            hook_.Url(QStringLiteral("/hooks/team")).toString()};
  }
  // What `qib2-decode --limits` prints for the same beacons, `source` being a capture or
  // "--archive FILE".
  QString LimitsReport(const QStringList& source) {
    QProcess check;
    check.setProcessEnvironment(test::ProgramEnvironment(dir_.Path(QStringLiteral("home"))));
    check.start(QStringLiteral(QIB2_DECODE_PROGRAM), QStringList{QStringLiteral("--limits"), limits_} + source);
    EXPECT_TRUE(check.waitForFinished(30'000));
    EXPECT_EQ(check.exitCode(), 3) << check.readAllStandardError().toStdString();
    return QString::fromUtf8(check.readAllStandardOutput());
  }

  // The hook got the walk's changes, each once, in order, with the report's values.
  void ExpectTheWalksAlerts(const QString& station, const QString& report) {
    ASSERT_EQ(hook_.Requests().size(), kChanges.size());
    const TextFormats formats(QLocale::c());
    for (std::size_t i = 0; i < kChanges.size(); ++i) {
      SCOPED_TRACE(i);
      const sharetest::RecordedRequest& request = hook_.Requests()[i];
      EXPECT_EQ(request.path, "/hooks/team");
      const QJsonObject alert = QJsonDocument::fromJson(request.body).object();
      const std::int32_t fcpu_time = alerttest::kFirstTime + 30 * (kChanges[i].beacon - 1);
      EXPECT_EQ(alert.value(QStringLiteral("channel")).toInt(), 113);
      EXPECT_EQ(alert.value(QStringLiteral("caption")).toString(), QStringLiteral("5V Voltage(BB)"));
      EXPECT_EQ(alert.value(QStringLiteral("state")).toString(), QLatin1String(kChanges[i].state));
      EXPECT_DOUBLE_EQ(alert.value(QStringLiteral("value")).toDouble(), kChanges[i].value);
      if (kChanges[i].threshold != 0) {
        EXPECT_DOUBLE_EQ(alert.value(QStringLiteral("threshold")).toDouble(), kChanges[i].threshold);
      } else {
        EXPECT_TRUE(alert.value(QStringLiteral("threshold")).isNull());
      }
      EXPECT_EQ(alert.value(QStringLiteral("fcpu_time")).toString(), IsoUtc(fcpu_time));
      EXPECT_EQ(alert.value(QStringLiteral("station")).toString(), station);
      EXPECT_TRUE(alert.value(QStringLiteral("text")).toString().endsWith(QStringLiteral(" heard by ") + station));
    }
    // The report's first beacon out and its worst value are the first alert's.
    const QJsonObject first = QJsonDocument::fromJson(hook_.Requests()[0].body).object();
    const double value = first.value(QStringLiteral("value")).toDouble();
    const QString expected = QStringLiteral("channel 113 5V Voltage(BB) [V]: RED, beacon 3 (%1) to 9 ")
                                 .arg(QString::fromStdString(formats.DateTimeText(alerttest::kFirstTime + 60)));
    EXPECT_TRUE(report.contains(expected)) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("worst %1 V (red high limit %2)")
                                    .arg(QString::fromStdString(formats.Fixed2(value)))
                                    .arg(ShortestNumber(first.value(QStringLiteral("threshold")).toDouble()))))
        << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("channel 114")));
  }

  test::TempDir dir_;
  QString limits_;
  HttpTestServer hook_{{Answer::kOk}};
  QProcess process_;
  QString out_;
  QString err_;
};

TEST_F(AlertCommandTest, ALiveReceptionSendsOneAlertPerChange) {
  const test::Bytes capture = test::Capture(alerttest::Walk());
  livetest::KissServer tnc({livetest::ServerPart{std::string(capture.begin(), capture.end())}}, 5, {.max_piece = 300});
  const QString archive = dir_.Path(QStringLiteral("passes.sqlite"));
  Start(QStringList{QStringLiteral("--live"), QStringLiteral("127.0.0.1:%1").arg(tnc.Port()), QStringLiteral("--once"),
                    QStringLiteral("--record-dir"), dir_.Path("."), QStringLiteral("--archive"), archive,
                    QStringLiteral("--station"), QStringLiteral("DL1AA")} +
        Alerts());
  ASSERT_TRUE(livetest::FinishProgram(process_, 30s, out_, err_));
  EXPECT_EQ(process_.exitCode(), 0) << err_.toStdString();
  const QStringList recordings = QDir(dir_.Path(".")).entryList({QStringLiteral("QIB2_*.kss")}, QDir::Files);
  ASSERT_EQ(recordings.size(), 1);
  ExpectTheWalksAlerts(QStringLiteral("DL1AA"), LimitsReport({dir_.Path(recordings.front())}));
}

quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// Every beacon new to the archive is checked once, in the order stored: a second station's
// report of a beacon already there raises nothing.
TEST_F(AlertCommandTest, TheCollectionServerSendsOneAlertPerChange) {
  const quint16 port = FreePort();
  const QString archive = dir_.Path(QStringLiteral("collected.sqlite"));
  Start(QStringList{QStringLiteral("--serve"), QString::number(port), QStringLiteral("--archive"), archive,
                    QStringLiteral("--norad"), QString::number(servetest::kNorad)} +
        Alerts());
  ASSERT_TRUE(livetest::RunUntil([&] {
    out_ += QString::fromUtf8(process_.readAllStandardOutput());
    return out_.contains(QStringLiteral("serving")) || process_.state() == QProcess::NotRunning;
  })) << out_.toStdString();
  ASSERT_TRUE(out_.contains(QStringLiteral("serving"))) << process_.readAllStandardError().toStdString();

  const std::vector<test::BeaconBytes> walk = alerttest::Walk();
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const std::int64_t ms = 1'765'000'000'000 + 1000 * static_cast<std::int64_t>(i);
    const QByteArray body = servetest::Submission(QStringLiteral("DL1AA"), ms, alerttest::Ax25(walk[i]));
    ASSERT_EQ(servetest::Exchange(port, servetest::PostRequest(body)).status, 201);
    if (i == 3) {
      const QByteArray again = servetest::Submission(QStringLiteral("OK1XYZ"), ms, alerttest::Ax25(walk[2]));
      ASSERT_EQ(servetest::Exchange(port, servetest::PostRequest(again)).status, 201);
    }
  }
  ASSERT_TRUE(livetest::RunUntil([&] { return hook_.Requests().size() >= kChanges.size(); }));
  ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
  ASSERT_TRUE(livetest::FinishProgram(process_, 30s, out_, err_));
  EXPECT_EQ(process_.exitCode(), 0) << err_.toStdString();
  ExpectTheWalksAlerts(QStringLiteral("DL1AA"), LimitsReport({QStringLiteral("--archive"), archive}));
  const QJsonObject first = QJsonDocument::fromJson(hook_.Requests()[0].body).object();
  EXPECT_EQ(first.value(QStringLiteral("satellite")).toInteger(), servetest::kNorad);
}

// Options that cannot work end the command at once, naming no part of a hook's URL.
TEST_F(AlertCommandTest, RefusesOptionsThatCannotWork) {
  const QString hook = QStringLiteral("https://user:pw-secret@chat.example.org/hooks/secret");
  const QString archive = dir_.Path(QStringLiteral("a.sqlite"));
  const QStringList serve = {QStringLiteral("--serve"), QStringLiteral("8080"), QStringLiteral("--archive"), archive,
                             QStringLiteral("--norad"), QStringLiteral("1")};
  const QString missing_limits = dir_.Path(QStringLiteral("none.limits"));
  const struct {
    const char* name;
    QStringList arguments;
    const char* message;
  } cases[] = {
      {"a hook without limits", serve + QStringList{QStringLiteral("--alert-webhook"), hook}, "go with --limits"},
      // The collection server takes --limits alone, for its dashboard; a reception does not.
      {"limits without a hook",
       {QStringLiteral("--live"), QStringLiteral("127.0.0.1:1"), QStringLiteral("--limits"), limits_},
       "goes with --alert-webhook"},
      {"a hook that is no URL",
       serve + QStringList{QStringLiteral("--limits"), limits_, QStringLiteral("--alert-webhook"),
                           QStringLiteral("ftp://secret@example.org/")},
       "--alert-webhook 1 takes an http:// or https:// URL"},
      {"an empty command",
       serve + QStringList{QStringLiteral("--limits"), limits_, QStringLiteral("--alert-command"), QStringLiteral(" ")},
       "--alert-command 1 names no program"},
      {"a missing limits file",
       serve + QStringList{QStringLiteral("--limits"), missing_limits, QStringLiteral("--alert-webhook"), hook}, "limits file"},
      {"a hook for captures",
       {QStringLiteral("--limits"), limits_, QStringLiteral("--alert-webhook"), hook, limits_},
       "go with --live or --serve"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess process;
    process.setProcessEnvironment(test::ProgramEnvironment(dir_.Path(QStringLiteral("home"))));
    process.start(QStringLiteral(QIB2_DECODE_PROGRAM), c.arguments);
    ASSERT_TRUE(process.waitForFinished(30'000));
    EXPECT_EQ(process.exitCode(), 2);
    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
    EXPECT_FALSE(err.contains("secret")) << err.toStdString();
  }
  EXPECT_TRUE(hook_.Requests().empty());
}

}  // namespace
}  // namespace qib2
