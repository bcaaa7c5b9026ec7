// Three stations and a collection server, every part a real process on 127.0.0.1: each station
// receives its own part of a pass from a TNC of the test's own and shares it while it arrives,
// all three at once, into one `qib2-decode --serve` with an archive of the test's own. The archive
// must end up with every beacon once, exported exactly as the batch command writes a capture of
// them, and with every station's reception of each: who, where and when its recording says.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_receptions.h"
#include "archive/submission_store.h"
#include "load/capture_loader.h"
#include "load/open_capture.h"
#include "serve/serve_client.h"
#include "support/archive_backend.h"
#include "support/beacon_bytes.h"
#include "support/fixtures.h"
#include "support/kiss_server.h"
#include "support/live_support.h"
#include "support/program_environment.h"

namespace qib2 {
namespace {

using namespace std::chrono_literals;
using archivetest::Backend;
using livetest::KissServer;
using livetest::ServerPart;

constexpr std::int64_t kNorad = 25544;
constexpr int kBeacons = 80;
// Long enough for a loaded machine; a run that takes longer has hung.
constexpr std::chrono::milliseconds kProgramLimit = 120s;

// Three stations far apart (both hemispheres, both sides of Greenwich) hearing overlapping parts
// of one pass: beacons heard by one, two and all three of them.
struct StationPlan {
  const char* callsign;
  double latitude;
  double longitude;
  int first;
  int last;
};
constexpr StationPlan kStations[] = {
    {"DL1ABC", 49.73145, 8.95564, 1, 40},
    {"VK2XYZ", -33.86882, 151.20929, 20, 60},
    {"W1AW", 41.7145, -72.7272, 35, 80},
};

// A reception as the archive keeps it: station, time in ms, latitude, longitude, source.
using Kept = std::tuple<std::string, std::int64_t, double, double, std::string>;

// The submissions the server at `port` has accepted so far, from its health answer; -1 when it
// does not answer.
std::int64_t AcceptedBy(quint16 port) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(2'000)) return -1;
  socket.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  QByteArray answer;
  qsizetype body = -1;
  // The counts are one line of JSON.
  while ((body < 0 || !answer.endsWith("}\n")) && socket.waitForReadyRead(2'000)) {
    answer += socket.readAll();
    body = answer.indexOf("\r\n\r\n");
  }
  if (body < 0) return -1;
  const QJsonValue accepted = QJsonDocument::fromJson(answer.mid(body + 4)).object().value(QStringLiteral("accepted"));
  return accepted.isDouble() ? accepted.toInteger(-1) : -1;
}

// Which numbered beacon a frame is.
int NumberOf(const BeaconFrame& frame) {
  static const std::map<BeaconFrame, int> numbers = [] {
    std::map<BeaconFrame, int> made;
    for (int n = 1; n <= kBeacons; ++n) made[test::NumberedBeacon(n).Positions()] = n;
    return made;
  }();
  const auto found = numbers.find(frame);
  return found == numbers.end() ? 0 : found->second;
}

// The beacons of a recording by number, with the reception time it holds for each.
std::map<int, ReceptionTime> HeardIn(const QString& recording) {
  struct Collect final : BeaconSink {
    void Add(std::int64_t, const BeaconFrame&) override { ADD_FAILURE() << "a beacon without a reception time"; }
    void AddReceived(std::int64_t, const BeaconFrame& frame, std::optional<ReceptionTime> received) override {
      if (!received) return Add(0, frame);
      const int n = NumberOf(frame);
      EXPECT_NE(n, 0) << "a beacon the TNC never sent";
      EXPECT_TRUE(heard.emplace(n, *received).second) << "beacon " << n << " twice";
    }
    std::map<int, ReceptionTime> heard;
  } collect;
  const bool loaded = livetest::LoadRecording(recording, collect);
  EXPECT_TRUE(loaded) << recording.toStdString();
  return collect.heard;
}

// One station: its TNC playing its part of the pass, and `qib2-decode --live --once --share`
// with its queue and settings in a home of its own.
class Station {
 public:
  Station(const StationPlan& plan, std::uint64_t seed, quint16 server_port) : plan_(plan) {
    std::vector<test::BeaconBytes> beacons;
    for (int n = plan.first; n <= plan.last; ++n) beacons.push_back(test::NumberedBeacon(n));
    const test::Bytes capture = test::Capture(beacons);
    // Small pieces with pauses, as a pass comes in; then the line stays open, and silent, until
    // the test closes it.
    tnc_ = std::make_unique<KissServer>(std::vector<ServerPart>{ServerPart{std::string(capture.begin(), capture.end()), false}},
                                        seed, livetest::PlayPace{.max_piece = 300, .max_pause = 20ms});
    QDir().mkpath(RecordDir());
    process_.setProcessEnvironment(test::ProgramEnvironment(home_.path()));
    process_.start(QStringLiteral(QIB2_DECODE_PROGRAM),
                   {QStringLiteral("--live"), QStringLiteral("127.0.0.1:%1").arg(tnc_->Port()), QStringLiteral("--once"),
                    QStringLiteral("--record-dir"), RecordDir(), QStringLiteral("--share"), QStringLiteral("--callsign"),
                    Callsign(), QStringLiteral("--location=%1,%2").arg(plan.latitude, 0, 'f', 5).arg(plan.longitude, 0, 'f', 5),
                    QStringLiteral("--norad"), QString::number(kNorad), QStringLiteral("--server"),
                    QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(server_port)});
  }

  // The TNC has sent the whole part.
  bool Played() const { return tnc_ && tnc_->Done(); }
  // The TNC goes away: the reception, run with --once, ends.
  void CloseTnc() { tnc_.reset(); }
  bool Running() const { return process_.state() != QProcess::NotRunning; }

  const StationPlan& Plan() const { return plan_; }
  QString Callsign() const { return QString::fromLatin1(plan_.callsign); }
  int Count() const { return plan_.last - plan_.first + 1; }
  QProcess& Process() { return process_; }
  QString& Out() { return out_; }
  QString& Err() { return err_; }
  QString RecordDir() const { return home_.filePath(QStringLiteral("rec")); }
  QString Recording() const {
    const QStringList found = QDir(RecordDir()).entryList({QStringLiteral("QIB2_*.kss")}, QDir::Files);
    return found.size() == 1 ? QDir(RecordDir()).filePath(found.front()) : QString();
  }

 private:
  StationPlan plan_;
  QTemporaryDir home_;
  std::unique_ptr<KissServer> tnc_;
  QProcess process_;
  QString out_;
  QString err_;
};

class ServeStationsTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    QString why;
    // Made first: it puts the database password where the programs' client library reads it.
    place_ = archivetest::ArchivePlace::Make(GetParam(), why);
    if (!place_) GTEST_SKIP() << why.toStdString();
  }
  void TearDown() override {
    if (server_.state() != QProcess::NotRunning) {
      server_.kill();
      server_.waitForFinished();
    }
  }

  // Starts the server on a free port and returns the port it says it serves on, or 0. The server
  // takes no port 0: a port free a moment ago may be taken by the time it listens, so a few are tried.
  quint16 StartServer() {
    static const QRegularExpression serving(QStringLiteral("serving http on 127\\.0\\.0\\.1:(\\d+) "));
    for (int attempt = 0; attempt < 5; ++attempt) {
      server_out_.clear();
      server_err_.clear();
      server_.setProcessEnvironment(test::ProgramEnvironment(home_.path()));
      // The three stations share one address here: no rate limit for a single client.
      server_.start(QStringLiteral(QIB2_DECODE_PROGRAM),
                    {QStringLiteral("--serve"), QStringLiteral("127.0.0.1:%1").arg(servetest::FreePort()),
                     QStringLiteral("--archive"), place_->Address(), QStringLiteral("--norad"), QString::number(kNorad),
                     QStringLiteral("--limit"), QStringLiteral("rate=0")});
      QRegularExpressionMatch match;
      livetest::RunUntil(
          [&] {
            server_out_ += QString::fromLocal8Bit(server_.readAllStandardOutput());
            match = serving.match(server_out_);
            return match.hasMatch() || server_.state() == QProcess::NotRunning;
          },
          kProgramLimit);
      if (match.hasMatch()) return match.captured(1).toUShort();
      livetest::FinishProgram(server_, 1ms, server_out_, server_err_);
      if (!server_err_.contains(QStringLiteral("address is already in use"), Qt::CaseInsensitive)) return 0;
    }
    return 0;
  }

  // What the archive's export writes.
  std::string Exported() {
    const QString csv = home_.filePath(QStringLiteral("export.csv"));
    QProcess exporting;
    exporting.setProcessEnvironment(test::ProgramEnvironment(home_.path()));
    exporting.start(QStringLiteral(QIB2_DECODE_PROGRAM),
                    {QStringLiteral("--archive"), place_->Address(), QStringLiteral("--export-csv"), csv});
    QString out, err;
    EXPECT_TRUE(livetest::FinishProgram(exporting, kProgramLimit, out, err));
    EXPECT_EQ(exporting.exitCode(), 0) << err.toStdString();
    return QFile::exists(csv) ? test::ReadAll(csv) : std::string();
  }

  // Every reception the archive keeps of each numbered beacon.
  std::map<int, std::multiset<Kept>> Receptions() {
    Archive::Opened opened = Archive::Open(place_->Location(), Archive::Access::kRead);
    EXPECT_TRUE(opened.archive) << opened.error.toStdString();
    if (!opened.archive) return {};
    EXPECT_EQ(opened.archive->BeaconCount(), kBeacons);
    std::map<int, std::multiset<Kept>> kept;
    for (int n = 1; n <= kBeacons; ++n) {
      const BeaconReceptions read = ReadReceptions(*opened.archive, test::NumberedBeacon(n).Positions());
      EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
      for (const BeaconReception& reception : read.receptions) {
        EXPECT_TRUE(reception.received && reception.location) << "beacon " << n << " from " << reception.station.toStdString();
        if (!reception.received || !reception.location) continue;
        kept[n].insert({reception.station.toStdString(), reception.received->time_since_epoch().count(),
                        reception.location->latitude, reception.location->longitude, reception.source.toStdString()});
      }
    }
    return kept;
  }

  std::unique_ptr<archivetest::ArchivePlace> place_;
  QTemporaryDir home_;
  QProcess server_;
  QString server_out_;
  QString server_err_;
};

TEST_P(ServeStationsTest, ThreeStationsSharingAtOnceLeaveEveryBeaconOnceAndEveryReception) {
  const quint16 port = StartServer();
  ASSERT_NE(port, 0) << server_out_.toStdString() << server_err_.toStdString();

  const std::uint64_t seed = livetest::FreshSeed();
  SCOPED_TRACE(testing::Message() << "QIB2_LIVE_SEED=" << seed);
  std::vector<std::unique_ptr<Station>> stations;
  for (std::size_t i = 0; i < std::size(kStations); ++i)
    stations.push_back(std::make_unique<Station>(kStations[i], seed + i, port));
  std::int64_t receptions = 0;
  for (const StationPlan& plan : kStations) receptions += plan.last - plan.first + 1;

  // This thread's event loop plays the three TNCs while the stations run. A station shares what
  // it receives while the reception lasts: the lines close once the server has every reception.
  QElapsedTimer since_asked;
  since_asked.start();
  bool all_taken = false;
  livetest::RunUntil(
      [&] {
        if (all_taken) return true;
        if (std::any_of(stations.begin(), stations.end(), [](const auto& station) { return !station->Running(); })) return true;
        if (!std::all_of(stations.begin(), stations.end(), [](const auto& station) { return station->Played(); })) return false;
        if (since_asked.elapsed() < 100) return false;
        since_asked.restart();
        all_taken = AcceptedBy(port) >= receptions;
        return all_taken;
      },
      kProgramLimit);
  for (const auto& station : stations) station->CloseTnc();
  const bool ended = livetest::RunUntil(
      [&] { return std::none_of(stations.begin(), stations.end(), [](const auto& station) { return station->Running(); }); },
      kProgramLimit);
  for (const auto& station : stations) livetest::FinishProgram(station->Process(), 1ms, station->Out(), station->Err());
  ASSERT_TRUE(ended) << "a station did not end";
  EXPECT_TRUE(all_taken) << "the server did not get every reception";

  // Each station heard its part and says it sent all of it, with nothing left waiting.
  std::map<int, std::multiset<Kept>> expected;
  for (const auto& station : stations) {
    SCOPED_TRACE(station->Callsign().toStdString());
    const QString out = station->Out();
    EXPECT_EQ(station->Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station->Process().exitCode(), 0) << station->Err().toStdString();
    EXPECT_TRUE(station->Err().isEmpty()) << station->Err().toStdString();
    const QString recording = station->Recording();
    ASSERT_FALSE(recording.isEmpty()) << out.toStdString();
    const std::map<int, ReceptionTime> heard = HeardIn(recording);
    ASSERT_EQ(static_cast<int>(heard.size()), station->Count());
    EXPECT_EQ(heard.begin()->first, station->Plan().first);
    EXPECT_EQ(heard.rbegin()->first, station->Plan().last);
    EXPECT_TRUE(out.contains(QStringLiteral("%1: share: %2 queued\n").arg(recording).arg(station->Count()))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("share: %1 sent\n").arg(station->Count()))) << out.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("share queue: 0 waiting, 0 failed\n"))) << out.toStdString();
    for (const auto& [n, received] : heard) {
      expected[n].insert({station->Callsign().toStdString(), received.time_since_epoch().count(), station->Plan().latitude,
                          station->Plan().longitude, SubmissionStore::SourceOf(station->Callsign()).toStdString()});
    }
  }

  // Each beacon once, exported exactly as the batch command writes a capture holding each once.
  const QString union_capture = home_.filePath(QStringLiteral("union.kss"));
  test::WriteBytes(union_capture, test::NumberedCapture(kBeacons));
  EXPECT_EQ(Exported(), livetest::BatchCsvOf(union_capture));

  // Every station's reception of every beacon it heard, and nothing else.
  const std::map<int, std::multiset<Kept>> kept = Receptions();
  for (int n = 1; n <= kBeacons; ++n) {
    SCOPED_TRACE(testing::Message() << "beacon " << n);
    const auto found = kept.find(n);
    EXPECT_EQ(found == kept.end() ? std::multiset<Kept>{} : found->second, expected[n]);
  }

  ASSERT_EQ(::kill(static_cast<pid_t>(server_.processId()), SIGTERM), 0);
  QString out = server_out_, err;
  ASSERT_TRUE(livetest::FinishProgram(server_, kProgramLimit, out, err)) << "the server did not end";
  EXPECT_EQ(server_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server_.exitCode(), 0) << err.toStdString();
  // The server logs every request it turns away there, and nothing here deserves one.
  EXPECT_TRUE(err.isEmpty()) << err.toStdString();
  EXPECT_TRUE(out.endsWith(QStringLiteral("qib2-decode: served: accepted %1, new beacons %2, duplicates 0, rejected 0\n")
                               .arg(receptions)
                               .arg(kBeacons)))
      << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, ServeStationsTest, archivetest::kBothBackends, archivetest::BackendName);

}  // namespace
}  // namespace qib2
