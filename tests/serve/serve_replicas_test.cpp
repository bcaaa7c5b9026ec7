// Collection servers run as replicas on one PostgreSQL archive, every part a real process on
// 127.0.0.1: stations submit to whichever replica they reach, or through nginx in front of them,
// while replicas stop and start again. Every answer is 201 at the first try, the archive holds
// each beacon once and each station's reception of it once, and its export is the capture CSV of
// the beacons.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "serve/serve_client.h"
#include "serve/serve_fixture.h"
#include "support/archive_backend.h"
#include "support/beacon_bytes.h"
#include "support/fixtures.h"
#include "support/live_support.h"
#include "support/program_environment.h"

namespace qib2::servetest {
namespace {

using namespace std::chrono_literals;

constexpr int kBeacons = 300;
constexpr int kStations = 16;
constexpr std::int64_t kFirstMs = 1'765'000'000'000;

// One station's report: beacon n heard by station s at its own time.
struct Heard {
  int beacon;
  int station;
};

void WriteText(const QString& path, const QString& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(text.toUtf8()), text.toUtf8().size());
}

QString Callsign(int station) { return QStringLiteral("ST%1X").arg(station); }

QByteArray SubmissionOf(const Heard& heard) {
  const BeaconFrame positions = test::NumberedBeacon(heard.beacon).Positions();
  const QByteArray frame(reinterpret_cast<const char*>(positions.data() + 1), static_cast<qsizetype>(positions.size() - 1));
  return PostRequest(Submission(Callsign(heard.station), kFirstMs + 60'000LL * heard.beacon + heard.station, frame),
                     "/api/telemetry/");
}

// Each beacon heard by one to three stations (about two on average), each station's reports in
// the order of the pass.
std::vector<std::vector<Heard>> ReportsByStation() {
  std::vector<std::vector<Heard>> reports(kStations);
  for (int n = 1; n <= kBeacons; ++n) {
    const int count = 1 + (n % 3 == 0 ? 0 : 1) + (n % 4 == 0 ? 1 : 0);
    for (int k = 0; k < count; ++k) {
      const int station = (n + 5 * k) % kStations;
      reports[static_cast<std::size_t>(station)].push_back({n, station});
    }
  }
  return reports;
}

// `qib2-decode --serve` on a port of its own with the test's archive.
class Replica {
 public:
  Replica(QString archive, QString home) : archive_(std::move(archive)), home_(std::move(home)) {}
  ~Replica() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

  // Starts it and waits until it serves; its port, or 0 with Output() saying why. A port free a
  // moment ago may be taken by the time it listens, so a few are tried.
  quint16 Start() {
    static const QRegularExpression serving(QStringLiteral("serving http on 127\\.0\\.0\\.1:(\\d+) "));
    for (int attempt = 0; attempt < 5; ++attempt) {
      output_.clear();
      process_.setProcessEnvironment(test::ProgramEnvironment(home_));
      process_.start(
          QStringLiteral(QIB2_DECODE_PROGRAM),
          {QStringLiteral("--serve"), QStringLiteral("127.0.0.1:%1").arg(FreePort()), QStringLiteral("--archive"), archive_,
           QStringLiteral("--norad"), QString::number(kNorad), QStringLiteral("--limit"), QStringLiteral("rate=0")});
      if (!process_.waitForStarted(30'000)) return 0;
      QRegularExpressionMatch match;
      while (!(match = serving.match(output_)).hasMatch() && process_.waitForReadyRead(60'000)) {
        output_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
      }
      if (match.hasMatch()) return match.captured(1).toUShort();
      process_.waitForFinished(30'000);
      output_ += QString::fromLocal8Bit(process_.readAllStandardOutput() + process_.readAllStandardError());
      if (!output_.contains(QStringLiteral("address is already in use"), Qt::CaseInsensitive)) return 0;
    }
    return 0;
  }

  // SIGTERM, as systemd stops it: it answers what it has received, and ends with 0.
  bool Stop() {
    if (::kill(static_cast<pid_t>(process_.processId()), SIGTERM) != 0 || !process_.waitForFinished(60'000)) return false;
    output_ += QString::fromLocal8Bit(process_.readAllStandardOutput() + process_.readAllStandardError());
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
  }

  QString Output() const { return output_; }

 private:
  QString archive_;
  QString home_;
  QProcess process_;
  QString output_;
};

// What the stations were answered.
struct Answers {
  std::mutex mutex;
  std::map<int, int> statuses;  // status, how many
  std::atomic<int> answered{0};
  std::atomic<int> unreached{0};  // tries that met no running server: refused, or closed unanswered
  // Each station waits before the last third of its reports until the test has done what it
  // does in the middle of the load.
  std::atomic<bool> last_third{false};
};

// Every station on a thread of its own, each report on a connection of its own to one of
// `ports` chosen at random among those that are not 0 (a stopped replica's). A try that reaches
// no running server goes to another; an answer is final. The last third of each station's
// reports waits for answers.last_third.
std::vector<std::thread> StartStations(const std::vector<std::vector<Heard>>& reports, std::vector<std::atomic<quint16>>& ports,
                                       Answers& answers) {
  std::vector<std::thread> stations;
  for (std::size_t s = 0; s < reports.size(); ++s) {
    stations.emplace_back([&, s] {
      std::mt19937 random(static_cast<unsigned>(s + 1));
      for (std::size_t i = 0; i < reports[s].size(); ++i) {
        if (i == 2 * reports[s].size() / 3) {
          while (!answers.last_third.load()) std::this_thread::sleep_for(1ms);
        }
        const QByteArray request = SubmissionOf(reports[s][i]);
        for (;;) {
          const quint16 port = ports[random() % ports.size()].load();
          if (port == 0) continue;
          const HttpAnswer answer = Exchange(port, request);
          if (answer.status == 0) {
            ++answers.unreached;
            continue;
          }
          const std::lock_guard lock(answers.mutex);
          ++answers.statuses[answer.status];
          ++answers.answered;
          break;
        }
      }
    });
  }
  return stations;
}

class ServeReplicasTest : public testing::Test {
 protected:
  void SetUp() override {
    QString why;
    // Made first: it puts the database password where the programs' client library reads it.
    place_ = archivetest::ArchivePlace::Make(archivetest::Backend::kPostgres, why);
    if (!place_) GTEST_SKIP() << why.toStdString();
  }

  std::unique_ptr<Replica> NewReplica() { return std::make_unique<Replica>(place_->Address(), home_.path()); }

  // Waits until `count` reports are answered; false when the stations stop before.
  static bool WaitForAnswers(const Answers& answers, int count) {
    for (int waited = 0; answers.answered.load() < count; ++waited) {
      if (waited > 120'000) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // What the archive's export writes, and what the batch command writes for a capture of every
  // beacon once.
  std::string Exported() {
    const QString csv = home_.filePath(QStringLiteral("export.csv"));
    QProcess exporting;
    exporting.setProcessEnvironment(test::ProgramEnvironment(home_.path()));
    exporting.start(QStringLiteral(QIB2_DECODE_PROGRAM),
                    {QStringLiteral("--archive"), place_->Address(), QStringLiteral("--export-csv"), csv});
    EXPECT_TRUE(exporting.waitForFinished(120'000));
    EXPECT_EQ(exporting.exitCode(), 0) << exporting.readAllStandardError().toStdString();
    return QFile::exists(csv) ? test::ReadAll(csv) : std::string();
  }
  std::string CaptureCsv() {
    const QString capture = home_.filePath(QStringLiteral("all.kss"));
    test::WriteBytes(capture, test::NumberedCapture(kBeacons));
    return livetest::BatchCsvOf(capture);
  }

  // The archive after the run: each beacon once, each station's reception of it once, under one
  // row per station.
  void ExpectEachReceptionOnce(std::int64_t beacons, std::int64_t receptions, int stations) {
    Archive::Opened opened = Archive::Open(place_->Location(), Archive::Access::kRead);
    ASSERT_TRUE(opened.archive) << opened.error.toStdString();
    const auto number = [&](const char* sql) -> std::int64_t {
      QSqlQuery query(opened.archive->Database());
      if (!query.exec(QString::fromLatin1(sql)) || !query.next()) {
        ADD_FAILURE() << sql << ": " << SqlError(query).toStdString();
        return -1;
      }
      return query.value(0).toLongLong();
    };
    EXPECT_EQ(opened.archive->BeaconCount(), beacons);
    EXPECT_EQ(number("SELECT count(*) FROM receptions"), receptions);
    EXPECT_EQ(
        number("SELECT count(*) FROM (SELECT r.beacon_id, c.station FROM receptions r JOIN captures c ON c.id = r.capture_id "
               "GROUP BY r.beacon_id, c.station HAVING count(*) > 1) AS twice"),
        0);
    EXPECT_EQ(number("SELECT count(*) FROM captures"), stations);
  }

  std::unique_ptr<archivetest::ArchivePlace> place_;
  QTemporaryDir home_;
};

std::int64_t Count(const std::vector<std::vector<Heard>>& reports) {
  std::int64_t count = 0;
  for (const auto& station : reports) count += static_cast<std::int64_t>(station.size());
  return count;
}

// Three replicas and a fourth that is stopped a third of the way through and started again
// once it has ended, while sixteen stations send to any of them; the last third of the reports
// goes out once the fourth is back.
TEST_F(ServeReplicasTest, ReplicasStartingAndStoppingAnswerEveryReport201AndKeepItOnce) {
  std::array<std::unique_ptr<Replica>, 4> replicas;
  std::vector<std::atomic<quint16>> ports(replicas.size());
  for (std::size_t r = 0; r < replicas.size(); ++r) {
    replicas[r] = NewReplica();
    ports[r] = replicas[r]->Start();
    ASSERT_NE(ports[r].load(), 0) << replicas[r]->Output().toStdString();
  }
  const std::vector<std::vector<Heard>> reports = ReportsByStation();
  const auto total = static_cast<int>(Count(reports));
  Answers answers;
  std::vector<std::thread> stations = StartStations(reports, ports, answers);

  const bool third = WaitForAnswers(answers, total / 3);
  ports[3] = 0;
  EXPECT_TRUE(replicas[3]->Stop()) << replicas[3]->Output().toStdString();
  const QString before_restart = replicas[3]->Output();
  const quint16 again = replicas[3]->Start();
  EXPECT_NE(again, 0) << replicas[3]->Output().toStdString();
  ports[3] = again;
  answers.last_third = true;
  for (std::thread& station : stations) station.join();
  EXPECT_TRUE(third);
  // Each replica took its share, the fourth before its stop and after its start again.
  static const QRegularExpression accepted(QStringLiteral("served: accepted [1-9]"));
  EXPECT_TRUE(before_restart.contains(accepted)) << before_restart.toStdString();
  for (std::size_t r = 0; r < replicas.size(); ++r) {
    EXPECT_TRUE(replicas[r]->Stop()) << r << ": " << replicas[r]->Output().toStdString();
    EXPECT_TRUE(replicas[r]->Output().contains(accepted)) << r << ": " << replicas[r]->Output().toStdString();
  }

  EXPECT_EQ(answers.statuses, (std::map<int, int>{{201, total}}));
  EXPECT_EQ(Exported(), CaptureCsv());
  ExpectEachReceptionOnce(kBeacons, total, kStations);
}

// nginx from Debian with the configuration in docs/, in front of two replicas, one of which is
// stopped in the middle: nginx sends what that one did not answer to the other, and no station
// sees anything but 201. The last third of the reports goes out once it has ended.
TEST_F(ServeReplicasTest, BehindNginxAReplicaStoppedMidLoadLosesNoReport) {
  const QString nginx =
      QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
  if (nginx.isEmpty()) GTEST_SKIP() << "nginx is not installed (scripts/install-deps --test installs it)";
  std::array<std::unique_ptr<Replica>, 2> replicas;
  std::array<quint16, 2> replica_ports{};
  for (std::size_t r = 0; r < replicas.size(); ++r) {
    replicas[r] = NewReplica();
    replica_ports[r] = replicas[r]->Start();
    ASSERT_NE(replica_ports[r], 0) << replicas[r]->Output().toStdString();
  }

  // The shipped configuration with the test's ports, inside a main configuration that keeps
  // everything nginx writes in the test's folder.
  QFile shipped(QStringLiteral(QIB2_SOURCE_DIR "/docs/nginx-replicas.conf"));
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  QString site = QString::fromUtf8(shipped.readAll());
  const quint16 port = FreePort();
  site.replace(QStringLiteral("127.0.0.1:8081"), QStringLiteral("127.0.0.1:%1").arg(replica_ports[0]))
      .replace(QStringLiteral("127.0.0.1:8082"), QStringLiteral("127.0.0.1:%1").arg(replica_ports[1]))
      .replace(QStringLiteral("listen 80;"), QStringLiteral("listen 127.0.0.1:%1;").arg(port));
  const QString root = home_.filePath(QStringLiteral("nginx"));
  ASSERT_TRUE(QDir().mkpath(root));
  WriteText(root + QStringLiteral("/site.conf"), site);
  const QString main_conf = QStringLiteral(
                                "daemon off;\nmaster_process off;\npid %1/nginx.pid;\nerror_log %1/error.log;\n"
                                "events { worker_connections 256; }\n"
                                "http {\n  access_log off;\n  client_body_temp_path %1/body;\n  proxy_temp_path %1/proxy;\n"
                                "  fastcgi_temp_path %1/fastcgi;\n  uwsgi_temp_path %1/uwsgi;\n  scgi_temp_path %1/scgi;\n"
                                "  include %1/site.conf;\n}\n")
                                .arg(root);
  WriteText(root + QStringLiteral("/nginx.conf"), main_conf);
  QProcess proxy;
  proxy.setProcessChannelMode(QProcess::MergedChannels);
  proxy.start(nginx, {QStringLiteral("-p"), root, QStringLiteral("-c"), root + QStringLiteral("/nginx.conf"),
                      QStringLiteral("-e"), root + QStringLiteral("/error.log")});
  ASSERT_TRUE(proxy.waitForStarted(30'000));
  // nginx says nothing when it listens: it is up once it answers.
  HttpAnswer health;
  for (int tries = 0; health.status != 200 && proxy.state() == QProcess::Running && tries < 6000; ++tries) {
    health = Exchange(port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    if (health.status != 200) std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(health.status, 200) << proxy.readAll().toStdString() << test::ReadAll(root + QStringLiteral("/error.log"));

  std::vector<std::vector<Heard>> reports = ReportsByStation();
  reports.resize(8);
  const auto total = static_cast<int>(Count(reports));
  std::vector<std::atomic<quint16>> ports(1);
  ports[0] = port;
  Answers answers;
  std::vector<std::thread> stations = StartStations(reports, ports, answers);
  const bool midway = WaitForAnswers(answers, total / 3);
  EXPECT_TRUE(replicas[1]->Stop()) << replicas[1]->Output().toStdString();
  EXPECT_TRUE(replicas[1]->Output().contains(QRegularExpression(QStringLiteral("served: accepted [1-9]"))))
      << replicas[1]->Output().toStdString();
  answers.last_third = true;
  for (std::thread& station : stations) station.join();
  EXPECT_TRUE(midway);
  EXPECT_TRUE(replicas[0]->Stop()) << replicas[0]->Output().toStdString();
  proxy.terminate();
  proxy.waitForFinished(30'000);

  EXPECT_EQ(answers.statuses, (std::map<int, int>{{201, total}})) << test::ReadAll(root + QStringLiteral("/error.log"));
  EXPECT_EQ(answers.unreached.load(), 0);
  std::set<int> heard;
  for (const auto& station : reports) {
    for (const Heard& report : station) heard.insert(report.beacon);
  }
  ExpectEachReceptionOnce(static_cast<std::int64_t>(heard.size()), total, static_cast<int>(reports.size()));
}

}  // namespace
}  // namespace qib2::servetest
