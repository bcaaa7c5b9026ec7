#include "frames/kiss_deframer.h"

#include <gtest/gtest.h>

#include <map>

#include "support/fixtures.h"

namespace qib2 {
namespace {

using test::Bytes;
using test::MakeBytes;

constexpr int E = kFend, S = kFesc, TE = kTfend, TS = kTfesc;

struct CutResult {
  std::vector<std::int64_t> lengths;  // one per frame closed by its FEND
  FrameBuf buf;
  bool esc_pending;
  bool in_frame;
};

// Runs the loop over `bytes` fed in chunks of `chunk` bytes, starting from `buf`.
CutResult Cut(const Bytes& bytes, std::size_t chunk = 1 << 20, FrameBuf buf = {}) {
  KissDeframer loop;
  loop.Buffer() = buf;
  loop.StartLoad();
  CutResult run;
  std::span<const std::uint8_t> rest(bytes);
  while (!rest.empty()) {
    auto piece = rest.first(std::min(chunk, rest.size()));
    rest = rest.subspan(piece.size());
    while (!piece.empty()) {
      piece = piece.subspan(loop.Feed(piece));
      if (loop.FrameFinished()) run.lengths.push_back(loop.LastFrame().length);
    }
  }
  run.buf = loop.Buffer();
  run.esc_pending = loop.EscPending();
  run.in_frame = loop.InFrame();
  return run;
}

FrameBuf Filled(std::uint8_t value) {
  FrameBuf buf;
  buf.fill(value);
  return buf;
}

struct CutCase {
  const char* name;
  Bytes bytes;
  std::vector<std::int64_t> lengths;
  std::map<int, int> positions;  // position -> expected byte; 0x77 is what the buffer held before
  bool esc_pending = false;
};

class FrameCutTest : public testing::TestWithParam<CutCase> {};

TEST_P(FrameCutTest, CutsFramesAndUndoesEscapes) {
  const CutCase& c = GetParam();
  // Fed whole and one byte at a time: the split of the stream never changes the result.
  for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{1}, std::size_t{3}}) {
    const CutResult run = Cut(c.bytes, chunk, Filled(0x77));
    EXPECT_EQ(run.lengths, c.lengths) << "chunk " << chunk;
    for (const auto& [pos, value] : c.positions) EXPECT_EQ(run.buf[static_cast<std::size_t>(pos)], value) << "position " << pos;
    EXPECT_EQ(run.esc_pending, c.esc_pending);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, FrameCutTest,
    testing::Values(
        CutCase{"EscapedFendIsOneByte", MakeBytes({E, 1, S, TE, 2, E}), {3}, {{1, 1}, {2, 0xC0}, {3, 2}, {4, E}}},
        CutCase{"EscapedFescIsOneByte", MakeBytes({E, 1, S, TS, 2, E}), {3}, {{2, 0xDB}, {3, 2}}},
        CutCase{"LonePartnersStayAsTheyAre", MakeBytes({E, TE, TS, E}), {2}, {{1, 0xDC}, {2, 0xDD}}},
        // FESC then another byte: the FESC's position keeps its old content, the byte goes one
        // further, and the escape waits for its partner, which steps back onto that byte.
        CutCase{"EscapeBeforeOtherByteStaysPending", MakeBytes({E, 1, S, 0x41, E}), {3}, {{1, 1}, {2, 0x77}, {3, 0x41}}, true},
        CutCase{
            "PendingEscapeOverwritesThePreviousByte", MakeBytes({E, 1, S, 0x41, TE, 5, E}), {4}, {{2, 0x77}, {3, 0xC0}, {4, 5}}},
        CutCase{"DoubleEscape", MakeBytes({E, S, S, TE, E}), {2}, {{1, 0x77}, {2, 0xC0}, {3, E}}},
        CutCase{"EscapeBeforeClosingFendCarriesIntoNextFrame",
                MakeBytes({E, 1, S, E, E, 7, TE, E}),
                {2, 1},
                // frame 1: FEND stored at 3; frame 2: 7 at 1, then TFEND steps back onto it.
                {{1, 0xC0}, {2, E}, {3, E}}},
        CutCase{"ClosingFendIsStored", MakeBytes({E, 1, 2, 3, E}), {3}, {{4, E}, {5, 0x77}}},
        CutCase{"TwoFendsMakeAnEmptyFrame", MakeBytes({E, E, 9}), {0}, {{1, E}, {2, 0x77}}},
        // One FEND shared between two frames: the second frame is skipped up to its FEND.
        CutCase{"SharedFendSkipsTheNextFrame", MakeBytes({E, 1, 2, E, 3, 4, E}), {2}, {{1, 1}, {2, 2}}},
        // A stray byte before an opening FEND: that FEND ends the skip run, and the frame it
        // opened is skipped as well.
        CutCase{"JunkBeforeFrameSkipsIt", MakeBytes({0x55, E, 1, 2, E, E, 3, E}), {1}, {{1, 3}, {2, E}}},
        CutCase{"EndOfFileInsideFrame", MakeBytes({E, 1, 2, 3}), {}, {{1, 1}, {3, 3}}},
        // A pending escape meeting a partner as the first byte of a frame falls on position 0:
        // nothing is stored there, the escape is cleared and the next byte takes position 1.
        CutCase{"PartnerAtPositionZero", MakeBytes({E, S, E, E, TE, 4, E}), {1, 1}, {{1, 4}, {2, E}}}),
    [](const testing::TestParamInfo<CutCase>& param_info) { return std::string(param_info.param.name); });

TEST(FrameLoopTest, ShorterFrameLeavesEarlierBytesBehindIt) {
  const CutResult run = Cut(test::Concat({MakeBytes({E, 1, 2, 3, 4, 5, E}), MakeBytes({E, 9, E})}));
  EXPECT_EQ(run.lengths, (std::vector<std::int64_t>{5, 1}));
  EXPECT_EQ(run.buf[1], 9);
  EXPECT_EQ(run.buf[2], E);
  EXPECT_EQ(run.buf[3], 3);
  EXPECT_EQ(run.buf[5], 5);
}

TEST(FrameLoopTest, OverlongFrameKeepsItsFirst512PositionsAndGoesOn) {
  Bytes bytes{kFend};
  for (int i = 0; i < 700; ++i) bytes.push_back(static_cast<std::uint8_t>(i % 100));
  bytes.push_back(kFend);
  bytes.insert(bytes.end(), {kFend, 42, kFend});
  const CutResult run = Cut(bytes, 64);
  EXPECT_EQ(run.lengths, (std::vector<std::int64_t>{700, 1}));
  EXPECT_EQ(run.buf[1], 42);
  EXPECT_EQ(run.buf[512], 511 % 100);  // no closing FEND fits
}

TEST(FrameLoopTest, StartLoadClearsEscapeButKeepsBuffer) {
  KissDeframer loop;
  const Bytes bytes = MakeBytes({E, 5, S, E});
  loop.Feed(bytes);
  EXPECT_TRUE(loop.EscPending());
  loop.StartLoad();
  EXPECT_FALSE(loop.EscPending());
  EXPECT_TRUE(loop.BetweenPasses());
  EXPECT_EQ(loop.Buffer()[1], 5);
}

TEST(FrameLoopTest, ChunkBoundaryInsideFrameAndSkipRun) {
  const CutResult run = Cut(MakeBytes({7, 7, 7, E, E, 1, 2, 3, 4, E}), 2);
  EXPECT_EQ(run.lengths, (std::vector<std::int64_t>{4}));
  EXPECT_FALSE(run.in_frame);
  EXPECT_TRUE(Cut(MakeBytes({E, 1, 2}), 1).in_frame);
}

}  // namespace
}  // namespace qib2
