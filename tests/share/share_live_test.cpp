// qib2-decode --live --share as the user runs it: a TNC (a KISS server on 127.0.0.1 or a serial
// device) and a telemetry server inside the test, the queue in a data folder of the test's own.
// Every beacon must reach the server with the time its recording holds for it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <algorithm>
#include <csignal>
#include <memory>
#include <set>
#include <utility>

#include "load/capture_loader.h"
#include "load/open_capture.h"
#include "share/share_queue.h"
#include "share/share_sink.h"
#include "share/sids_form.h"
#include "support/http_test_server.h"
#include "support/program_environment.h"
#include "support/kiss_server.h"
#include "support/live_support.h"
#include "support/pty_pair.h"

namespace qib2 {
namespace {

using namespace std::chrono_literals;
using livetest::KissServer;
using livetest::ServerPart;
using sharetest::Answer;
using sharetest::HttpTestServer;

// A beacon as a server is sent it: the frame in hexadecimal and the reception time.
using Shared = std::pair<QString, QString>;

// The beacons of a recording with the times its timestamp frames give them.
std::multiset<Shared> BeaconsOf(const QString& recording) {
  struct Collect final : BeaconSink {
    void Add(std::int64_t, const BeaconFrame&) override { ADD_FAILURE() << "a beacon without a reception time"; }
    void AddReceived(std::int64_t, const BeaconFrame& frame, std::optional<ReceptionTime> received) override {
      if (!received) return Add(0, frame);
      beacons.insert({QString::fromLatin1(BeaconAx25Frame(frame).toHex().toUpper()), SidsTimestamp(*received)});
    }
    std::multiset<Shared> beacons;
  } collect;
  const bool loaded = livetest::LoadRecording(recording, collect);
  EXPECT_TRUE(loaded) << recording.toStdString();
  return collect.beacons;
}

std::multiset<Shared> SharedBy(const HttpTestServer& http) {
  std::multiset<Shared> shared;
  for (const sharetest::RecordedRequest& request : http.Requests()) {
    const QUrlQuery form(QString::fromLatin1(request.body));
    shared.insert(
        {form.queryItemValue(QStringLiteral("frame")), form.queryItemValue(QStringLiteral("timestamp"), QUrl::FullyDecoded)});
  }
  return shared;
}

class ShareLiveTest : public ::testing::Test {
 protected:
  void Start(const QStringList& arguments) {
    process_.setProcessEnvironment(test::ProgramEnvironment(dir_.path()));
    process_.start(QStringLiteral(QIB2_DECODE_PROGRAM), arguments);
    ASSERT_TRUE(process_.waitForStarted());
  }
  // Waits for the program's end while this thread's event loop serves the test's servers.
  bool Finish(std::chrono::milliseconds limit = 30s) { return livetest::FinishProgram(process_, limit, out_, err_); }
  void Signal(int signal) { ASSERT_EQ(::kill(static_cast<pid_t>(process_.processId()), signal), 0); }
  int ExitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
  QString RecordDir() const { return dir_.filePath(QStringLiteral("rec")); }
  // The recordings the queue keeps for staged beacons: none once all were queued.
  QStringList KeptRecordings() const {
    return QDir(dir_.filePath(QStringLiteral("data/qib2-decoder/share-queue-recordings"))).entryList(QDir::Files);
  }
  QString Recording() const {
    const QStringList found = QDir(RecordDir()).entryList({QStringLiteral("QIB2_*.kss")}, QDir::Files);
    return found.size() == 1 ? QDir(RecordDir()).filePath(found.front()) : QString();
  }
  bool Received(const std::string& capture) const {
    return !Recording().isEmpty() && livetest::ReceivedBytesOf(Recording()) == capture;
  }
  static QStringList ShareOptions(const QUrl& server) {
    return {QStringLiteral("--share"),   QStringLiteral("--callsign"), QStringLiteral("DL1ABC"),
            QStringLiteral("--locator"), QStringLiteral("JO62QM"),     QStringLiteral("--norad"),
            QStringLiteral("25544"),     QStringLiteral("--server"),   server.toString()};
  }
  QStringList Live(const QString& tnc, const QUrl& server, bool once = false) {
    QDir().mkpath(RecordDir());
    QStringList arguments{QStringLiteral("--live"), tnc, QStringLiteral("--record-dir"), RecordDir()};
    if (once) arguments << QStringLiteral("--once");
    return arguments + ShareOptions(server);
  }
  // A second program run, after the reception: --share of its recording, or --share-status.
  std::pair<int, QString> Again(const QStringList& arguments) {
    out_.clear();
    err_.clear();
    Start(arguments);
    Finish();
    return {ExitCode(), out_};
  }

  QTemporaryDir dir_;
  QProcess process_;
  QString out_;
  QString err_;
};

// Beacons go out while the reception goes on, from a TCP port or a serial device, each with the
// time the recording holds for it; staged as places in the kept recording, or as copies where
// the recording cannot be kept (a file where the kept recordings go stands in for another file
// system).
TEST_F(ShareLiveTest, EveryBeaconIsSentDuringTheReceptionWithItsRecordedTime) {
  struct Case {
    const char* name;
    bool serial;
    bool keepable;
  };
  const QString kept_folder = dir_.filePath(QStringLiteral("data/qib2-decoder/share-queue-recordings"));
  for (const auto& [name, serial, keepable] :
       {Case{"tcp", false, true}, Case{"serial", true, true}, Case{"tcp, recording not kept", false, false}}) {
    SCOPED_TRACE(name);
    out_.clear();
    QDir(RecordDir()).removeRecursively();
    if (!keepable) {
      ASSERT_TRUE(QDir().mkpath(QFileInfo(kept_folder).path()));
      QDir().rmdir(kept_folder);  // left empty by the cases before
      QFile blocker(kept_folder);
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const std::uint64_t seed = livetest::FreshSeed();
    SCOPED_TRACE(testing::Message() << "QIB2_LIVE_SEED=" << seed);
    const std::string capture = livetest::Generated(seed, 30);
    HttpTestServer http({Answer::kCreated});
    std::unique_ptr<KissServer> tcp;
    std::unique_ptr<livetest::PtyPair> pty;
    std::unique_ptr<livetest::ChunkPlayer> player;
    if (serial) {
      pty = std::make_unique<livetest::PtyPair>();
      ASSERT_TRUE(pty->IsOpen());
      Start(Live(pty->Device(), http.Url()));
      ASSERT_TRUE(livetest::RunUntil([&] { return !Recording().isEmpty(); }));
      player = std::make_unique<livetest::ChunkPlayer>(seed, livetest::PlayPace{.max_piece = 64},
                                                       [&](std::span<const std::uint8_t> piece) { return pty->Write(piece); });
      player->Play(capture, 0, capture.size(), [] {});
    } else {
      tcp = std::make_unique<KissServer>(std::vector<ServerPart>{ServerPart{capture, false}}, seed,
                                         livetest::PlayPace{.max_piece = 700, .max_pause = 20ms});
      Start(Live(QStringLiteral("127.0.0.1:%1").arg(tcp->Port()), http.Url()));
    }
    ASSERT_TRUE(livetest::RunUntil([&] { return Received(capture) && http.Requests().size() == 30; }));
    Signal(SIGINT);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(ExitCode(), 0) << err_.toStdString();
    const std::multiset<Shared> recorded = BeaconsOf(Recording());
    EXPECT_EQ(recorded.size(), 30u);
    EXPECT_EQ(SharedBy(http), recorded);
    EXPECT_TRUE(out_.contains(Recording() + QStringLiteral(": share: 30 queued\n"))) << out_.toStdString();
    EXPECT_TRUE(out_.contains(QStringLiteral("share: 30 sent\n"))) << out_.toStdString();
    EXPECT_TRUE(out_.endsWith(QStringLiteral("share queue: 0 waiting, 0 failed\n"))) << out_.toStdString();
    EXPECT_EQ(KeptRecordings(), QStringList());
    EXPECT_EQ(QFileInfo(kept_folder).isFile(), !keepable);
    QFile::remove(kept_folder);
    const QUrlQuery form(QString::fromLatin1(http.Requests().front().body));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("source")), QStringLiteral("DL1ABC"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("noradID")), QStringLiteral("25544"));
    // The recording shared afterwards brings the same beacons under the same times: nothing new.
    const auto [code, again] = Again(ShareOptions(http.Url()) << Recording());
    EXPECT_EQ(code, 0) << err_.toStdString();
    EXPECT_TRUE(again.contains(QStringLiteral(": share: 0 queued, 30 queued before\n"))) << again.toStdString();
    EXPECT_EQ(http.Requests().size(), 30u);
  }
}

// What a server does not take stays queued when the reception ends; sharing the recording later
// finds every beacon queued already, under the very same time.
TEST_F(ShareLiveTest, WhatIsNotTakenStaysQueuedUnderTheRecordingsTimes) {
  struct Case {
    const char* name;
    Answer answer;
    int exit_code;
    const char* line;
    const char* queue;
  };
  const Case cases[] = {
      {"server error", Answer::kServerError, 0, " did not take a beacon, trying again later: 500: database is down\n",
       "share queue: 12 waiting, 0 failed\n"},
      {"refused", Answer::kBadRequest, 1, " refused a beacon: 400: frame: not a valid hexadecimal string\n",
       "share queue: 11 waiting, 1 failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out_.clear();
    QDir(dir_.filePath(QStringLiteral("data"))).removeRecursively();
    QDir(RecordDir()).removeRecursively();
    const std::string capture = livetest::Generated(77, 12);
    QUrl first_server;
    {
      // After the first answer the server takes requests and never answers them.
      HttpTestServer http({c.answer, Answer::kNever});
      first_server = http.Url();
      KissServer tnc({ServerPart{capture, false}}, 5, {.max_piece = 300});
      Start(Live(QStringLiteral("127.0.0.1:%1").arg(tnc.Port()), http.Url()));
      // Ended once every beacon is in the recording and the program has said what the first
      // answer was: the state the case is about, however long a loaded machine takes to it.
      ASSERT_TRUE(livetest::RunUntil([&] {
        out_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
        return Received(capture) && out_.contains(QString::fromLatin1(c.line));
      }));
      Signal(SIGINT);
      ASSERT_TRUE(Finish());
    }
    EXPECT_EQ(ExitCode(), c.exit_code) << err_.toStdString();
    EXPECT_TRUE(out_.contains(QString::fromLatin1(c.line))) << out_.toStdString();
    EXPECT_TRUE(out_.endsWith(QString::fromLatin1(c.queue))) << out_.toStdString();

    // The first server is gone now: its rows only wait, and none is added.
    const auto [again_code, again] = Again(ShareOptions(first_server) << Recording());
    EXPECT_TRUE(again.contains(QStringLiteral(": share: 0 queued, 12 queued before\n"))) << again.toStdString();
    HttpTestServer later({Answer::kCreated});
    const auto [code, out] = Again(ShareOptions(later.Url()) << Recording());
    EXPECT_EQ(code, 0) << err_.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral(": share: 12 queued\n"))) << out.toStdString();
    EXPECT_EQ(SharedBy(later), BeaconsOf(Recording()));
  }
}

// A row an earlier run left in the queue, damaged on the disk since: the reception sends the
// others and its own beacons, and says which row it set aside and why.
TEST_F(ShareLiveTest, ADamagedRowLeftInTheQueueIsSetAsideAndSaid) {
  HttpTestServer http({Answer::kCreated});
  const QString queue_path = dir_.filePath(QStringLiteral("data/qib2-decoder/share-queue.sqlite"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(queue_path).path()));
  const auto frame = [](int n) {
    return QByteArray::fromHex("a88a988a9a40e0a292846440406303f0") + QByteArray(20, static_cast<char>(n));
  };
  {
    QString error;
    const std::unique_ptr<ShareQueue> queue = ShareQueue::Open(queue_path, error);
    ASSERT_TRUE(queue) << error.toStdString();
    const ShareStation station{QStringLiteral("DL1ABC"), *ParseLocator(QStringLiteral("JO62QM")).value, 25544};
    for (int n = 1; n <= 3; ++n) {
      const ReceptionTime received(std::chrono::milliseconds(1'600'000'000'000 + n * 1000 + 7));
      ASSERT_TRUE(queue->Enqueue(frame(n), received, station, {http.Url().toString()}));
    }
  }
  QFile file(queue_path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  qsizetype at = -1;
  for (qsizetype found = bytes.indexOf(frame(2)); found >= 0; found = bytes.indexOf(frame(2), found + 1)) {
    if (bytes.mid(found + frame(2).size(), 16).contains("DL1ABC")) at = found;
  }
  ASSERT_GE(at, 0);
  bytes[at + 30] = static_cast<char>(bytes[at + 30] ^ 0x04);
  ASSERT_TRUE(file.seek(0));
  ASSERT_EQ(file.write(bytes), bytes.size());
  file.close();

  const std::string capture = livetest::Generated(79, 4);
  KissServer tnc({ServerPart{capture, true}}, 7, {.max_piece = 300});
  Start(Live(QStringLiteral("127.0.0.1:%1").arg(tnc.Port()), http.Url(), true));
  ASSERT_TRUE(Finish());
  // A beacon not shared, as a refused one is: exit status 1.
  EXPECT_EQ(ExitCode(), 1) << err_.toStdString();
  EXPECT_TRUE(
      out_.contains(QStringLiteral("share: the beacon received at 2020-09-13T12:26:42.007Z is set aside, not sent: "
                                   "damaged on the disk: the row no longer matches its hash\n")))
      << out_.toStdString();
  std::set<QString> frames;
  for (const sharetest::RecordedRequest& request : http.Requests()) {
    frames.insert(QUrlQuery(QString::fromLatin1(request.body)).queryItemValue(QStringLiteral("frame")));
  }
  EXPECT_EQ(http.Requests().size(), 2u + 4u);
  EXPECT_EQ(frames.count(QString::fromLatin1(frame(1).toHex().toUpper())), 1u);
  EXPECT_EQ(frames.count(QString::fromLatin1(frame(3).toHex().toUpper())), 1u);
}

// SIGTERM while a server keeps the requests unanswered: the program ends within its short wait
// for answers, the recording whole and every beacon still queued.
TEST_F(ShareLiveTest, SignalEndsPromptlyAndLeavesTheUnsentQueued) {
  const std::string capture = livetest::Generated(78, 9);
  HttpTestServer http({Answer::kNever});
  KissServer tnc({ServerPart{capture, false}}, 6, {.max_piece = 500});
  Start(Live(QStringLiteral("127.0.0.1:%1").arg(tnc.Port()), http.Url()));
  ASSERT_TRUE(livetest::RunUntil([&] { return Received(capture) && !http.Requests().empty(); }));
  const auto signalled = std::chrono::steady_clock::now();
  Signal(SIGTERM);
  ASSERT_TRUE(Finish());
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 10s);
  EXPECT_EQ(ExitCode(), 0) << err_.toStdString();
  EXPECT_TRUE(out_.contains(QStringLiteral(": share: 9 queued\n"))) << out_.toStdString();
  EXPECT_TRUE(out_.endsWith(QStringLiteral("share: 0 sent\nshare queue: 9 waiting, 0 failed\n"))) << out_.toStdString();
  EXPECT_TRUE(Received(capture));
  const auto [code, status] = Again({QStringLiteral("--share-status")});
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(status.startsWith(QStringLiteral("share queue: 9 waiting, 0 failed\n"))) << status.toStdString();
}

// kill -9 while the first request waits for an answer: by then one group of beacons was queued
// and the rest staged. Every one still reaches the server, once, except the one in flight.
TEST_F(ShareLiveTest, KillNineLosesNoStagedBeacon) {
  const std::string capture = livetest::Generated(79, 60);
  HttpTestServer http({Answer::kNever, Answer::kCreated});
  {
    KissServer tnc({ServerPart{capture, false}}, 8, {.max_piece = 300, .max_pause = 20ms});
    Start(Live(QStringLiteral("127.0.0.1:%1").arg(tnc.Port()), http.Url()));
    ASSERT_TRUE(livetest::RunUntil([&] { return Received(capture) && !http.Requests().empty(); }));
    livetest::RunFor(500ms);  // several of the feed's commits: all of it is staged
    Signal(SIGKILL);
    Finish();
  }
  {
    QString error;
    const auto queue = ShareQueue::Open(dir_.filePath(QStringLiteral("data/qib2-decoder/share-queue.sqlite")), error);
    ASSERT_TRUE(queue) << error.toStdString();
    const std::vector<QueuedBeacon> rows = queue->All();
    EXPECT_EQ(rows.size(), 60u);
    const auto staged = std::count_if(rows.begin(), rows.end(), [](const QueuedBeacon& row) { return row.id == 0; });
    EXPECT_GT(staged, 0);
    EXPECT_LT(staged, 60);
  }
  // The staged beacons are places in the recording, which the queue keeps: the user may delete it.
  EXPECT_EQ(KeptRecordings().size(), 1);
  std::multiset<Shared> expected = BeaconsOf(Recording());
  ASSERT_TRUE(QFile::remove(Recording()));
  // A run that has nothing of its own to queue (the capture as sent, without reception times)
  // sends what the killed one left.
  const QString undated = dir_.filePath(QStringLiteral("undated.kss"));
  QFile file(undated);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(capture.data(), static_cast<qint64>(capture.size()));
  file.close();
  const auto [code, out] = Again(ShareOptions(http.Url()) << undated);
  EXPECT_EQ(code, 0) << err_.toStdString();
  EXPECT_TRUE(out.endsWith(QStringLiteral("share queue: 0 waiting, 0 failed\n"))) << out.toStdString();
  const QUrlQuery in_flight(QString::fromLatin1(http.Requests().front().body));
  expected.insert({in_flight.queryItemValue(QStringLiteral("frame")),
                   in_flight.queryItemValue(QStringLiteral("timestamp"), QUrl::FullyDecoded)});
  EXPECT_EQ(SharedBy(http), expected);
  EXPECT_EQ(KeptRecordings(), QStringList());
}

TEST_F(ShareLiveTest, MisuseIsRefusedBeforeAnythingIsRecordedOrQueued) {
  struct Case {
    QStringList arguments;
    const char* message;
  };
  const QString tnc = QStringLiteral("127.0.0.1:%1").arg(livetest::ClosedPort());
  const Case cases[] = {
      {{QStringLiteral("--live"), tnc, QStringLiteral("--share")},
       "cannot share: no callsign, no station location, no NORAD number of the satellite, no server"},
      {{QStringLiteral("--live"), tnc, QStringLiteral("--share"), QStringLiteral("--callsign"), QStringLiteral("DL1ABC"),
        QStringLiteral("--locator"), QStringLiteral("JO62QM"), QStringLiteral("--norad"), QStringLiteral("0"),
        QStringLiteral("--server"), QStringLiteral("satnogs")},
       "NORAD"},
      {{QStringLiteral("--live"), tnc, QStringLiteral("--callsign"), QStringLiteral("DL1ABC")}, "--callsign goes with --share"},
      {{QStringLiteral("--live"), tnc, QStringLiteral("--share"), QStringLiteral("--share-status")},
       "--share-status takes no capture and no --share"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    err_.clear();
    Start(c.arguments + QStringList{QStringLiteral("--record-dir"), dir_.path()});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(ExitCode(), 2);
    EXPECT_TRUE(err_.contains(QString::fromLatin1(c.message))) << err_.toStdString();
  }
  EXPECT_FALSE(QDir(dir_.filePath(QStringLiteral("data"))).exists());
  EXPECT_TRUE(QDir(dir_.path()).entryList({QStringLiteral("QIB2_*")}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace qib2
