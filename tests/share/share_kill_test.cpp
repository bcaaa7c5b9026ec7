// The queue survives a kill -9 in the middle of sending: qib2-decode --share is killed while it
// drains ten thousand beacons, and the next runs send every one of them, sending again at most
// those whose requests were in flight at the kill.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <csignal>
#include <cstdio>
#include <map>

#include "frames/kiss_timestamp.h"
#include "share/share_sender.h"
#include "support/beacon_bytes.h"
#include "support/http_test_server.h"
#include "support/program_environment.h"
#include "support/live_support.h"

namespace qib2 {
namespace {

using namespace std::chrono_literals;
using sharetest::Answer;
using sharetest::HttpTestServer;

constexpr int kBeacons = 10'000;

class ShareKillTest : public ::testing::Test {
 protected:
  void Start(QProcess& process, const QStringList& arguments) {
    process.setProcessEnvironment(test::ProgramEnvironment(dir_.path()));
    process.start(QStringLiteral(QIB2_DECODE_PROGRAM), arguments);
    ASSERT_TRUE(process.waitForStarted());
  }
  // Runs the program to its end while this thread's event loop serves the test's server.
  QString Run(const QStringList& arguments) {
    QProcess process;
    Start(process, arguments);
    EXPECT_TRUE(livetest::RunUntil([&] { return process.state() == QProcess::NotRunning; }, 120s));
    process.waitForFinished();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
  }
  QString Capture() {
    test::Bytes capture;
    for (int n = 1; n <= kBeacons; ++n) {
      AppendKissTimestamp(ReceptionTime(std::chrono::milliseconds(1'600'000'000'000 + std::int64_t{n} * 1000)), capture);
      const test::Bytes beacon = test::NumberedBeacon(n).Kiss();
      capture.insert(capture.end(), beacon.begin(), beacon.end());
    }
    const QString path = dir_.filePath(QStringLiteral("pass.kss"));
    test::WriteBytes(path, capture);
    return path;
  }

  QTemporaryDir dir_;
};

TEST_F(ShareKillTest, EveryBeaconArrivesAfterAKillMidDrain) {
  // The server is down at first (500), and takes everything from its second request on.
  HttpTestServer http({Answer::kServerError, Answer::kCreated});
  const QStringList share{QStringLiteral("--share"), QStringLiteral("--callsign"),
                          QStringLiteral("DL1ABC"),  QStringLiteral("--locator"),
                          QStringLiteral("JO62QM"),  QStringLiteral("--norad"),
                          QStringLiteral("25544"),   QStringLiteral("--server"),
                          http.Url().toString(),     Capture()};
  const QString first = Run(share);
  ASSERT_TRUE(first.contains(QStringLiteral(": share: %1 queued\n").arg(kBeacons))) << first.toStdString();
  ASSERT_TRUE(first.contains(QStringLiteral("share queue: %1 waiting").arg(kBeacons))) << first.toStdString();
  ASSERT_EQ(http.Requests().size(), 1u);

  // The server is back; the sending program is killed a third of the way through.
  QProcess sending;
  Start(sending, share);
  ASSERT_TRUE(livetest::RunUntil([&] { return http.Requests().size() > kBeacons / 3; }, 120s));
  ASSERT_EQ(::kill(static_cast<pid_t>(sending.processId()), SIGKILL), 0);
  ASSERT_TRUE(sending.waitForFinished());
  EXPECT_EQ(sending.exitStatus(), QProcess::CrashExit);
  const std::size_t before_restart = http.Requests().size();
  EXPECT_LT(before_restart, static_cast<std::size_t>(kBeacons));

  // Restarted until the queue is empty (the beacon the down server turned away waits its retry),
  // sharing the same capture again: what a server took is not queued anew.
  for (int run = 0; run < 20; ++run) {
    const QString out = Run(share);
    if (out.contains(QStringLiteral("share queue: 0 waiting, 0 failed\n"))) break;
    livetest::RunFor(1s);
  }

  std::map<QByteArray, std::vector<std::size_t>> taken;  // form body -> the requests that carried it
  for (std::size_t i = 1; i < http.Requests().size(); ++i) taken[http.Requests()[i].body].push_back(i);
  EXPECT_EQ(taken.size(), static_cast<std::size_t>(kBeacons));
  int twice = 0;
  std::string repeated;  // "request (connection) ..." of each beacon sent more than once
  for (const auto& [body, requests] : taken) {
    twice += static_cast<int>(requests.size()) - 1;
    if (requests.size() == 1) continue;
    for (const std::size_t i : requests)
      repeated += std::to_string(i) + " (" + std::to_string(http.Requests()[i].connection) + ") ";
    repeated += "\n";
  }
  std::printf("sent twice after the kill: %d of %d beacons (killed after %zu requests)\n", twice, kBeacons, before_restart);
  RecordProperty("sent_twice", twice);
  // Only those in flight at the kill: requests a few apart, right after the kill.
  EXPECT_LE(twice, ShareSenderOptions{}.max_in_flight) << repeated;
}

}  // namespace
}  // namespace qib2
