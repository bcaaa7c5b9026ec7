#pragma once
// What the sender's tests share: a queue file of the test's own, settings for servers on
// 127.0.0.1, numbered beacons and a count of the attempts a sender settles.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <vector>

#include "share/share_sender.h"
#include "support/http_test_server.h"
#include "support/live_support.h"

namespace qib2::sharetest {

using namespace std::chrono_literals;

inline ReceptionTime At(std::int64_t ms) { return ReceptionTime(std::chrono::milliseconds(ms)); }

inline constexpr char kToken[] = "tok-3f9a7c21e8";

inline ShareServer Server(const QUrl& url, const QString& token = {}) {
  return ShareServer{url, token, QStringLiteral("Bearer")};
}

inline ShareSettings Settings(std::vector<ShareServer> servers) {
  ShareSettings settings;
  settings.enabled = true;
  settings.callsign = QStringLiteral("DL1ABC");
  settings.location = StationLocation{49.73145, -8.95564};
  settings.norad_id = 25544;
  settings.servers = std::move(servers);
  return settings;
}

// A long first wait: a test sees one attempt per row unless it asks for quick retries.
inline ShareSenderOptions Options(std::chrono::milliseconds first_wait = 10min) { return {first_wait, 30min, 1500ms}; }

class ShareSenderTest : public ::testing::Test {
 protected:
  // A queue file of its own, also for each case of a table.
  void SetUp() override {
    path_ = dir_.filePath(QStringLiteral("queue-%1.sqlite").arg(++queues_));
    QString error;
    queue_ = ShareQueue::Open(Path(), error);
    ASSERT_TRUE(queue_) << error.toStdString();
  }
  const QString& Path() const { return path_; }
  // Beacon n's frame, received at n seconds past a fixed moment.
  void Enqueue(const ShareSettings& settings, int count) {
    QStringList servers;
    for (const ShareServer& server : settings.servers) servers << server.url.toString();
    const ShareStation station{settings.callsign, *settings.location, *settings.norad_id};
    for (int n = 1; n <= count; ++n) {
      ASSERT_TRUE(queue_->Enqueue(Frame(n), Received(n), station, servers)) << queue_->LastError().toStdString();
    }
  }
  static QByteArray Frame(int n) {
    return QByteArray::fromHex("a88a988a9a40e0a292846440406303f0") + QByteArray(20, static_cast<char>(n));
  }
  static ReceptionTime Received(int n) { return At(1'600'000'000'000 + n * 1000 + 7); }
  // Counts the attempts a sender settles and keeps its status after the last one.
  struct Settled {
    explicit Settled(ShareSender& sender) {
      sender.OnChange([this](const ShareStatus& status) {
        ++count;
        last = status;
      });
    }
    Settled(const Settled&) = delete;
    Settled& operator=(const Settled&) = delete;
    int count = 0;
    ShareStatus last;
  };
  // Runs until `count` attempts have been settled.
  static bool RunUntilSettled(ShareSender& sender, const Settled& settled, int count) {
    return livetest::RunUntil([&] { return settled.count >= count && sender.Idle(); }, 20s);
  }
  std::vector<QueuedBeacon> Rows() { return queue_->All(); }

  QTemporaryDir dir_;
  QString path_;
  int queues_ = 0;
  std::unique_ptr<ShareQueue> queue_;
};

}  // namespace qib2::sharetest
