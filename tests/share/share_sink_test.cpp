#include "share/share_sink.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "load/capture_loader.h"
#include "support/beacon_bytes.h"

namespace qib2 {
namespace {

using std::chrono::milliseconds;

ReceptionTime At(std::int64_t ms) { return ReceptionTime(milliseconds(ms)); }

ShareSettings Settings() {
  ShareSettings settings;
  settings.enabled = true;
  settings.callsign = QStringLiteral("DL1ABC");
  settings.location = StationLocation{49.73145, 8.95564};
  settings.norad_id = 25544;
  settings.servers = {ShareServer{QUrl(QStringLiteral("http://127.0.0.1:1/a")), {}, QStringLiteral("Bearer")},
                      ShareServer{QUrl(QStringLiteral("http://127.0.0.1:1/b")), {}, QStringLiteral("Bearer")}};
  return settings;
}

TEST(ShareSinkTest, QueuesDatedBeaconsAndCountsTheOthers) {
  QTemporaryDir dir;
  QString error;
  auto queue = ShareQueue::Open(dir.filePath(QStringLiteral("queue.sqlite")), error);
  ASSERT_TRUE(queue) << error.toStdString();

  // Beacon 1 dated, 2 not, 3 dated; a timestamp frame dates only the frame right after it, so
  // beacon 4 after another station's dated frame has no time either.
  test::Bytes capture;
  AppendKissTimestamp(At(1'600'000'000'123), capture);
  const test::Bytes one = test::NumberedBeacon(1).Kiss();
  capture.insert(capture.end(), one.begin(), one.end());
  const test::Bytes two = test::NumberedBeacon(2).Kiss();
  capture.insert(capture.end(), two.begin(), two.end());
  AppendKissTimestamp(At(1'600'000'009'456), capture);
  const test::Bytes three = test::NumberedBeacon(3).Kiss();
  capture.insert(capture.end(), three.begin(), three.end());
  AppendKissTimestamp(At(1'600'000'010'000), capture);
  const test::Bytes other = test::NumberedBeacon(9).FromOtherStation().Kiss();
  capture.insert(capture.end(), other.begin(), other.end());
  const test::Bytes four = test::NumberedBeacon(4).Kiss();
  capture.insert(capture.end(), four.begin(), four.end());

  const ShareSettings settings = Settings();
  ShareSink sink(*queue, settings);
  BeaconSink* sinks[] = {&sink};
  CaptureLoader loader;
  loader.StartLoad();
  ASSERT_TRUE(loader.Feed(capture, sinks));

  EXPECT_EQ(sink.Queued(), 4);  // two beacons, two servers
  EXPECT_EQ(sink.Undated(), 2);
  EXPECT_EQ(sink.UndatedNumbers(), (QList<std::int64_t>{2, 4}));
  EXPECT_TRUE(sink.Error().isEmpty());

  const std::vector<QueuedBeacon> due = queue->Due(QStringLiteral("http://127.0.0.1:1/a"), At(0), 10);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].received, At(1'600'000'000'123));
  EXPECT_EQ(due[1].received, At(1'600'000'009'456));
  // The AX.25 frame: every position after the KISS command byte.
  const test::BeaconBytes third = test::NumberedBeacon(3);
  EXPECT_EQ(due[1].frame, QByteArray(reinterpret_cast<const char*>(third.Positions().data() + 1), kBeaconLength - 1));
  EXPECT_EQ(due[1].station.callsign, QStringLiteral("DL1ABC"));

  // The same capture again queues nothing new.
  ShareSink again(*queue, settings);
  BeaconSink* again_sinks[] = {&again};
  loader.StartLoad();
  ASSERT_TRUE(loader.Feed(capture, again_sinks));
  EXPECT_EQ(again.Queued(), 0);
  EXPECT_EQ(again.AlreadyQueued(), 2);
  EXPECT_EQ(queue->Counts().waiting, 4);
}

// Beacons a live reception staged and no sender queued yet, offered again (its recording shared
// after it): queued before, not queued anew.
TEST(ShareSinkTest, StagedBeaconsOfferedAgainCountAsQueuedBefore) {
  QTemporaryDir dir;
  QString error;
  auto queue = ShareQueue::Open(dir.filePath(QStringLiteral("queue.sqlite")), error);
  ASSERT_TRUE(queue) << error.toStdString();
  const ShareSettings settings = Settings();
  test::Bytes capture;
  StagedBeacons staged;
  for (int n = 1; n <= 3; ++n) {
    AppendKissTimestamp(At(1'600'000'000'000 + n * 1000), capture);
    const test::BeaconBytes beacon = test::NumberedBeacon(n);
    const test::Bytes kiss = beacon.Kiss();
    capture.insert(capture.end(), kiss.begin(), kiss.end());
    staged.Add(reinterpret_cast<const char*>(beacon.Positions().data() + 1), kBeaconLength - 1, At(1'600'000'000'000 + n * 1000));
  }
  ASSERT_TRUE(queue->Stage(staged, {settings.callsign, *settings.location, *settings.norad_id},
                           {QStringLiteral("http://127.0.0.1:1/a"), QStringLiteral("http://127.0.0.1:1/b")}));

  ShareSink sink(*queue, settings);
  const QueuedInOneCommit queued = QueueInOneCommit(*queue, sink, [&](ShareSink& into) {
    BeaconSink* sinks[] = {&into};
    CaptureLoader loader;
    loader.StartLoad();
    loader.Feed(capture, sinks);
    return QString();
  });
  EXPECT_TRUE(queued.queue_error.isEmpty()) << queued.queue_error.toStdString();
  EXPECT_EQ(sink.Queued(), 0);
  EXPECT_EQ(sink.AlreadyQueued(), 3);
  EXPECT_EQ(queue->Counts().waiting, 6);
}

}  // namespace
}  // namespace qib2
