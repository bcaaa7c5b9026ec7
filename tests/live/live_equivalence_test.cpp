// Live equals offline: a capture played by a TNC in pieces of any size, with pauses and drops,
// gives a recording that is the capture byte for byte and a CSV that is the batch command's CSV
// of that recording byte for byte. Each run draws captures and pieces no one has seen before;
// QIB2_LIVE_SEED=<seed> replays a run.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <algorithm>
#include <random>

#include "support/kiss_server.h"
#include "live/live_reception.h"
#include "support/live_support.h"
#include "support/pty_pair.h"
#include "store/beacon_store.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

using livetest::PlayPace;

struct Draw {
  std::string capture;
  PlayPace pace;
  std::vector<std::size_t> drops;  // the TNC closes the line after these many bytes
};

Draw DrawCapture(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Draw draw;
  const auto beacons = std::uniform_int_distribution<std::int64_t>(0, 40)(random);
  draw.capture = livetest::Generated(random(), beacons, random() % 2 == 0);
  const std::size_t pieces[] = {3, 40, 700, 8192};
  // Every read is synced to the disk, a few milliseconds each: a few hundred reads keep a round
  // within seconds. Reads of a byte or two are the one-byte test's own.
  draw.pace.max_piece = std::max(pieces[random() % std::size(pieces)], draw.capture.size() / 200);
  draw.pace.max_pause = std::chrono::milliseconds(random() % 3);
  const auto drops = std::uniform_int_distribution<int>(0, 2)(random);
  for (int i = 0; i < drops && !draw.capture.empty(); ++i) {
    draw.drops.push_back(std::uniform_int_distribution<std::size_t>(1, draw.capture.size() - 1)(random));
  }
  std::sort(draw.drops.begin(), draw.drops.end());
  draw.drops.erase(std::unique(draw.drops.begin(), draw.drops.end()), draw.drops.end());
  return draw;
}

// The capture cut at the drops: each part goes out on a connection of its own.
std::vector<livetest::ServerPart> Parts(const Draw& draw) {
  std::vector<livetest::ServerPart> parts;
  std::size_t from = 0;
  for (const std::size_t drop : draw.drops) {
    parts.push_back({draw.capture.substr(from, drop - from)});
    from = drop;
  }
  parts.push_back({draw.capture.substr(from)});
  return parts;
}

void ExpectLiveEqualsOffline(const ReceptionStatus& status, const std::string& sent, const BeaconStore& store) {
  ASSERT_FALSE(status.recording.isEmpty()) << status.problem.toStdString();
  EXPECT_EQ(status.phase, ReceptionPhase::kEnded);
  EXPECT_TRUE(status.csv_complete);
  const std::string received = livetest::ReceivedBytesOf(status.recording);
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "the recording without its timestamp frames is not the bytes the TNC sent";
  const std::string csv = test::ReadAll(status.csv);
  EXPECT_TRUE(csv == livetest::BatchCsvOf(status.recording)) << "the CSV is not the batch command's";
  EXPECT_EQ(store.BeaconCount(), status.tally.beacons);
  EXPECT_EQ(static_cast<std::int64_t>(std::count(csv.begin(), csv.end(), '\n')), status.tally.beacons + 1);
}

class LiveEquivalenceTest : public testing::Test {
 protected:
  LiveReception& Start(const TncAddress& tnc, bool reconnect) {
    store_.StartLoad();
    reception_ =
        std::make_unique<LiveReception>(ReceptionOptions{.tnc = tnc, .record_dir = dir_.Path("."), .reconnect = reconnect},
                                        formats_, std::vector<BeaconSink*>{&store_}, LiveReception::Events{});
    reception_->Start();
    return *reception_;
  }

  test::TempDir dir_;
  TextFormats formats_{test::CLocale()};
  BeaconStore store_;
  std::unique_ptr<LiveReception> reception_;
};

TEST_F(LiveEquivalenceTest, TcpInAnyPiecesWithPausesAndDrops) {
  for (int round = 0; round < 4; ++round) {
    const std::uint64_t seed = livetest::FreshSeed();
    SCOPED_TRACE(testing::Message() << "QIB2_LIVE_SEED=" << seed);
    const Draw draw = DrawCapture(seed);
    livetest::KissServer tnc(Parts(draw), seed, draw.pace);
    LiveReception& reception = Start(TncAddress::Tcp(QStringLiteral("127.0.0.1"), tnc.Port()), true);
    // Each drop costs a one-second wait before the reconnect.
    ASSERT_TRUE(livetest::RunUntil(
        [&] { return tnc.Done() && reception.Status().bytes == static_cast<std::int64_t>(draw.capture.size()); },
        std::chrono::seconds(30)))
        << reception.Status().bytes << " of " << draw.capture.size() << " bytes, phase "
        << static_cast<int>(reception.Status().phase) << ", connections " << reception.Status().connections << " of "
        << tnc.Connections() << ", sent " << tnc.Sent() << ", problem " << reception.Status().problem.toStdString() << ", drops "
        << draw.drops.size() << ", piece " << draw.pace.max_piece;
    reception.Stop();
    EXPECT_EQ(reception.Status().connections, static_cast<int>(draw.drops.size()) + 1);
    ExpectLiveEqualsOffline(reception.Status(), draw.capture, store_);
  }
}

TEST_F(LiveEquivalenceTest, SerialLineInAnyPieces) {
  const std::uint64_t seed = livetest::FreshSeed();
  SCOPED_TRACE(testing::Message() << "QIB2_LIVE_SEED=" << seed);
  const Draw draw = DrawCapture(seed);
  livetest::PtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  livetest::ChunkPlayer player(seed, draw.pace, [&](std::span<const std::uint8_t> piece) { return pty.Write(piece); });
  LiveReception& reception = Start(TncAddress::Serial(pty.Device(), 38400), false);
  ASSERT_TRUE(livetest::RunUntil([&] { return reception.Status().phase == ReceptionPhase::kConnected; }))
      << reception.Status().problem.toStdString();
  bool played = false;
  player.Play(draw.capture, 0, draw.capture.size(), [&] { played = true; });
  ASSERT_TRUE(livetest::RunUntil([&] {
    return played && reception.Status().bytes == static_cast<std::int64_t>(draw.capture.size());
  })) << reception.Status().bytes
      << " of " << draw.capture.size() << " bytes";
  // The TNC goes away: without a reconnect that ends the reception.
  pty.CloseMaster();
  ASSERT_TRUE(livetest::RunUntil([&] { return !reception.IsActive(); }));
  EXPECT_EQ(reception.Status().end, ReceptionEnd::kTncClosed);
  ExpectLiveEqualsOffline(reception.Status(), draw.capture, store_);
}

}  // namespace
}  // namespace qib2
