// Reception times: timestamp frames date the frame after them, and a live reception puts one
// before every frame it receives without changing what the bytes decode to.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "frames/kiss_timestamp.h"
#include "load/capture_loader.h"
#include "store/beacon_store.h"
#include "support/beacon_bytes.h"
#include "support/fixtures.h"
#include "support/timestamp_frames.h"

namespace qib2 {
namespace {

using std::chrono::milliseconds;
using test::Bytes;

ReceptionTime Ms(std::int64_t ms) { return ReceptionTime{milliseconds{ms}}; }

// 2013-03-10T14:22:05.123Z, and a time whose bytes hold both FEND and FESC: they go escaped.
constexpr std::int64_t kPassMs = 1362925325123;
constexpr std::int64_t kEscapedMs = 0x000000C0DB00C0DB;

Bytes TimestampFrame(std::int64_t ms) {
  Bytes out;
  AppendKissTimestamp(Ms(ms), out);
  return out;
}

struct Loaded {
  std::vector<BeaconFrame> frames;
  std::vector<std::optional<ReceptionTime>> times;
  FrameTally tally;
};

Loaded LoadBytes(const Bytes& bytes) {
  CaptureLoader loader;
  BeaconStore store;
  loader.StartLoad();
  BeaconSink* const sinks[] = {&store};
  loader.Feed(bytes, sinks);
  Loaded loaded;
  loaded.tally = loader.Tally();
  for (std::int64_t n = 1; n <= store.BeaconCount(); ++n) {
    loaded.frames.push_back(*store.Frame(n));
    loaded.times.push_back(store.Received(n));
  }
  return loaded;
}

TEST(KissTimestampTest, WrittenBigEndianInMillisecondsAndEscaped) {
  EXPECT_EQ(TimestampFrame(kPassMs), test::MakeBytes({0xC0, 0x09, 0x00, 0x00, 0x01, 0x3D, 0x54, 0xAE, 0x0B, 0x43, 0xC0}));
  EXPECT_EQ(TimestampFrame(kEscapedMs),
            test::MakeBytes({0xC0, 0x09, 0x00, 0x00, 0x00, 0xDB, 0xDC, 0xDB, 0xDD, 0x00, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0}));
}

// Which frame a timestamp frame dates, and what is no timestamp frame.
TEST(ReceptionTimeTest, ATimestampFrameDatesTheOneFrameAfterIt) {
  const Bytes b1 = test::NumberedBeacon(1).Kiss();
  const Bytes b2 = test::NumberedBeacon(2).Kiss();
  const Bytes other = test::NumberedBeacon(3).FromOtherStation().Kiss();
  const Bytes short9 = test::MakeBytes({0xC0, 0x09, 1, 2, 3, 4, 5, 6, 7, 0xC0});                      // 7 bytes: no time
  const Bytes long9 = test::MakeBytes({0xC0, 0x09, 0, 0, 1, 0x3D, 0x54, 0xAE, 0x0B, 0x43, 0, 0xC0});  // 9 bytes
  const Bytes port1 = test::MakeBytes({0xC0, 0x19, 0, 0, 1, 0x3D, 0x54, 0xAE, 0x0B, 0x43, 0xC0});     // command 9, port 1
  const Bytes far = test::MakeBytes({0xC0, 0x09, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0});
  const std::optional<ReceptionTime> none;
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<std::optional<ReceptionTime>> expected;
  };
  const Case cases[] = {
      {"no timestamp frames", test::Concat({b1, b2}), {none, none}},
      {"each beacon its own",
       test::Concat({TimestampFrame(kPassMs), b1, TimestampFrame(kPassMs + 1000), b2}),
       {Ms(kPassMs), Ms(kPassMs + 1000)}},
      {"only the next frame", test::Concat({TimestampFrame(kPassMs), b1, b2}), {Ms(kPassMs), none}},
      {"the next frame is another station's", test::Concat({TimestampFrame(kPassMs), other, b1}), {none}},
      {"the latest of two in a row", test::Concat({TimestampFrame(kPassMs), TimestampFrame(kPassMs + 5), b1}), {Ms(kPassMs + 5)}},
      {"escaped time bytes", test::Concat({TimestampFrame(kEscapedMs), b1}), {Ms(kEscapedMs)}},
      {"a command-9 frame too short", test::Concat({short9, b1}), {none}},
      {"a command-9 frame too long", test::Concat({long9, b1}), {none}},
      {"another port's command 9", test::Concat({port1, b1}), {none}},
      {"a time past the year 9999", test::Concat({far, b1}), {none}},
      {"a timestamp frame at the end", test::Concat({b1, TimestampFrame(kPassMs)}), {none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded loaded = LoadBytes(c.bytes);
    EXPECT_EQ(loaded.times, c.expected);
  }
}

TEST(ReceptionTimeTest, TimestampFramesAreCountedAsEveryCommand9FrameIsAndDecodeNothingNew) {
  const Bytes plain = test::Concat({test::NumberedBeacon(1).Kiss(), test::NumberedBeacon(2).Kiss()});
  const Bytes dated = test::Concat(
      {TimestampFrame(kPassMs), test::NumberedBeacon(1).Kiss(), TimestampFrame(kPassMs + 1), test::NumberedBeacon(2).Kiss()});
  const Loaded a = LoadBytes(plain);
  const Loaded b = LoadBytes(dated);
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_EQ(b.tally.beacons, 2);
  EXPECT_EQ(b.tally.frames, 4);
  // A 9-position frame ends before the source address: it is sorted by what the buffer holds there,
  // as every short frame is (its closing FEND lands in the address, so: another station's).
  EXPECT_EQ(b.tally.other_stations + b.tally.command9, 2);
  EXPECT_EQ(b.tally.too_short, 0);
}

TEST(ReceptionTimeTest, TheStoreKeepsTimesThroughReorderAndSwap) {
  const Bytes dated = test::Concat(
      {test::NumberedBeacon(1).Kiss(), TimestampFrame(kPassMs), test::NumberedBeacon(2).Kiss(), test::NumberedBeacon(3).Kiss()});
  CaptureLoader loader;
  BeaconStore store;
  BeaconSink* const sinks[] = {&store};
  loader.StartLoad();
  loader.Feed(dated, sinks);
  ASSERT_TRUE(store.HasReceptionTimes());
  EXPECT_EQ(store.Received(1), std::nullopt);
  EXPECT_EQ(store.Received(2), Ms(kPassMs));
  EXPECT_EQ(store.Received(3), std::nullopt);
  const std::int64_t order[] = {1, 2, 0};
  store.Reorder(order);
  EXPECT_EQ(store.Received(1), Ms(kPassMs));
  EXPECT_EQ(store.Received(3), std::nullopt);
  store.KeepFirst(1);
  EXPECT_EQ(store.Received(1), Ms(kPassMs));
  EXPECT_EQ(store.Received(2), std::nullopt);
  BeaconStore other;
  store.Swap(other);
  EXPECT_FALSE(store.HasReceptionTimes());
  EXPECT_EQ(other.Received(1), Ms(kPassMs));
  other.StartLoad();
  EXPECT_FALSE(other.HasReceptionTimes());
}

// A received stream of beacons, other stations' frames, garbage, frames that share a FEND with the
// one before, dangling escapes and received timestamp frames, in reads of random sizes, each read
// stamped with its own time.
struct Received {
  Bytes bytes;
  // Where each beacon that opens cleanly (no escape pending) starts: its time is that of the read
  // holding this offset.
  std::vector<std::size_t> clean_beacon_starts;
};

Received RandomStream(std::mt19937& rng, bool with_dangling_escapes) {
  Received r;
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> byte(0, 255);
  bool escape_may_pend = false;
  for (int element = 0; element < 60; ++element) {
    switch (kind(rng)) {
      case 0:
      case 1:
      case 2:
      case 3: {  // a beacon
        if (!escape_may_pend) r.clean_beacon_starts.push_back(r.bytes.size());
        const Bytes b = test::NumberedBeacon(byte(rng) + 1).Kiss();
        r.bytes.insert(r.bytes.end(), b.begin(), b.end());
        break;
      }
      case 4: {  // another station
        const Bytes b = test::NumberedBeacon(7).FromOtherStation().Kiss();
        r.bytes.insert(r.bytes.end(), b.begin(), b.end());
        break;
      }
      case 5: {                            // garbage without FEND, then the FEND that ends its skip run
        const int n = 1 + byte(rng) % 40;  // at least one byte: a lone FEND would open a frame
        for (int i = 0; i < n; ++i) {
          int v = byte(rng);
          if (v == kFend) v = kFesc;
          r.bytes.push_back(static_cast<std::uint8_t>(v));
        }
        r.bytes.push_back(kFend);
        break;
      }
      case 6: {  // a beacon sharing its opening FEND with the frame before: a skip run, no frame
        const Bytes b = test::NumberedBeacon(9).Kiss();
        if (!r.bytes.empty() && r.bytes.back() == kFend) r.bytes.insert(r.bytes.end(), b.begin() + 1, b.end());
        break;
      }
      case 7: {                                                    // a timestamp frame that came with the stream
        const Bytes t = TimestampFrame(946684800000 + byte(rng));  // 2000-01-01: outside the run's times
        r.bytes.insert(r.bytes.end(), t.begin(), t.end());
        break;
      }
      case 8: {  // a frame ending in a dangling escape: the escape carries into later frames
        if (!with_dangling_escapes) break;
        const Bytes d = test::MakeBytes({0xC0, 0x00, 0x41, 0xDB, 0xC0});
        r.bytes.insert(r.bytes.end(), d.begin(), d.end());
        escape_may_pend = true;
        break;
      }
      default: {  // FENDs between frames
        r.bytes.push_back(kFend);
        r.bytes.push_back(kFend);
        break;
      }
    }
  }
  return r;
}

TEST(RecordingTimestampsTest, RecordingMinusTimestampFramesIsTheStreamAndDecodesToTheSameBeacons) {
  const std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  constexpr std::int64_t kFirstReadMs = 1765000000000;  // December 2025
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const Received received = RandomStream(rng, round % 2 == 1);
    // Reads of 1 byte up to a few frames, each stamped with its own time.
    TimestampInserter inserter;
    Bytes recording;
    std::vector<std::pair<std::size_t, std::int64_t>> reads;  // start offset, time
    std::size_t at = 0;
    std::int64_t ms = kFirstReadMs;
    while (at < received.bytes.size()) {
      const std::size_t n = std::min(received.bytes.size() - at, std::size_t{1} + rng() % 700);
      reads.emplace_back(at, ms);
      inserter.Insert(std::span(received.bytes).subspan(at, n), Ms(ms), recording);
      at += n;
      ms += 1 + static_cast<std::int64_t>(rng() % 3000);
    }
    const std::string as_received(received.bytes.begin(), received.bytes.end());
    const std::string as_recorded(recording.begin(), recording.end());
    ASSERT_EQ(test::WithoutTimestampFrames(as_recorded, Ms(kFirstReadMs), Ms(ms)), as_received);

    const Loaded from_stream = LoadBytes(received.bytes);
    const Loaded from_recording = LoadBytes(recording);
    ASSERT_EQ(from_recording.frames, from_stream.frames);
    if (round % 2 == 1) continue;  // with escapes that may pend, which beacons get a time is not asserted
    ASSERT_EQ(from_recording.times.size(), received.clean_beacon_starts.size());
    for (std::size_t i = 0; i < received.clean_beacon_starts.size(); ++i) {
      const std::size_t start = received.clean_beacon_starts[i];
      const auto read = std::prev(std::upper_bound(reads.begin(), reads.end(), std::pair{start, INT64_MAX}));
      EXPECT_EQ(from_recording.times[i], Ms(read->second)) << "beacon " << i + 1;
    }
  }
}

TEST(RecordingTimestampsTest, NoTimestampGoesWhereAnEscapeIsPending) {
  // The dangling escape would take a timestamp byte 0xDC or 0xDD as its partner.
  const Bytes received = test::Concat({test::MakeBytes({0xC0, 0x00, 0x41, 0xDB, 0xC0}), test::NumberedBeacon(1).Kiss()});
  TimestampInserter inserter;
  Bytes recording;
  inserter.Insert(received, Ms(kEscapedMs), recording);
  EXPECT_EQ(recording, test::Concat({TimestampFrame(kEscapedMs), received}));
  EXPECT_EQ(LoadBytes(recording).frames, LoadBytes(received).frames);
}

// A live reception stages the place between frames where its beacons start instead of copies
// of them: a load resumed there must hand over exactly the beacons, and times, that the whole
// load handed over after it, escapes that pend across frames and stale buffer bytes included.
TEST(LoadPointTest, ALoadResumedAtAPointHandsOverWhatTheWholeLoadDidAfterIt) {
  const std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const Received received = RandomStream(rng, round % 2 == 1);
    TimestampInserter inserter;
    Bytes recording;
    for (std::size_t at = 0; at < received.bytes.size();) {
      const std::size_t n = std::min(received.bytes.size() - at, std::size_t{1} + rng() % 700);
      inserter.Insert(std::span(received.bytes).subspan(at, n), Ms(kPassMs + round + static_cast<std::int64_t>(at)), recording);
      at += n;
    }
    const Loaded whole = LoadBytes(recording);
    // Points where reads of random sizes leave the load, with the beacons before each.
    CaptureLoader loader;
    BeaconStore counted;
    BeaconSink* const sinks[] = {&counted};
    loader.StartLoad();
    std::vector<std::pair<LoadPoint, std::size_t>> points{{loader.Point(), 0}};
    for (std::size_t at = 0; at < recording.size();) {
      const std::size_t n = std::min(recording.size() - at, std::size_t{1} + rng() % 300);
      loader.Feed(std::span(recording).subspan(at, n), sinks);
      at += n;
      if (loader.AtPoint()) points.emplace_back(loader.Point(), static_cast<std::size_t>(counted.BeaconCount()));
    }
    for (const auto& [point, before] : points) {
      ASSERT_LE(point.offset, static_cast<std::int64_t>(recording.size()));
      CaptureLoader resumed;
      BeaconStore store;
      BeaconSink* const resumed_sinks[] = {&store};
      resumed.ResumeLoad(point);
      resumed.Feed(std::span(recording).subspan(static_cast<std::size_t>(point.offset)), resumed_sinks);
      ASSERT_EQ(static_cast<std::size_t>(store.BeaconCount()), whole.frames.size() - before) << "at " << point.offset;
      for (std::int64_t n = 1; n <= store.BeaconCount(); ++n) {
        const std::size_t i = before + static_cast<std::size_t>(n) - 1;
        ASSERT_EQ(*store.Frame(n), whole.frames[i]) << "beacon " << i + 1 << " from " << point.offset;
        ASSERT_EQ(store.Received(n), whole.times[i]) << "beacon " << i + 1 << " from " << point.offset;
      }
    }
  }
}

}  // namespace
}  // namespace qib2
