// The frame loop stores runs of plain bytes in one copy. Here it is held to the cut rules applied
// one byte at a time, on random streams dense in FEND, FESC and their partners, fed in chunks of
// random sizes.

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "frames/kiss_deframer.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

// The rules, byte by byte: what a cut leaves in the buffer, its length, and the escape state.
class ByteByByteCut {
 public:
  void Byte(std::uint8_t b) {
    if (!in_frame_) {
      if (skipping_) {
        skipping_ = b != kFend;
      } else if (b == kFend) {
        in_frame_ = true;
        pos_ = 0;
      } else {
        skipping_ = true;
      }
      return;
    }
    ++pos_;
    if (b == kFesc) {
      esc_ = true;
    } else if ((b == kTfend || b == kTfesc) && esc_) {
      --pos_;
      Store(b == kTfend ? kFend : kFesc);
      esc_ = false;
    } else {
      Store(b);
      if (b == kFend) {
        in_frame_ = false;
        lengths.push_back(pos_ - 1);
        buffers.push_back(buf);
      }
    }
  }

  std::vector<std::int64_t> lengths;
  std::vector<FrameBuf> buffers;
  FrameBuf buf{};
  bool esc_ = false;

 private:
  void Store(std::uint8_t b) {
    if (pos_ >= 1 && pos_ <= kFrameBufPositions) buf[static_cast<std::size_t>(pos_)] = b;
  }
  std::int64_t pos_ = 0;
  bool in_frame_ = false;
  bool skipping_ = false;
};

TEST(FrameLoopEquivalenceTest, RunsOfBytesCutAsByteByByte) {
  std::mt19937 random(12);
  const std::uint8_t framing[] = {kFend, kFesc, kTfend, kTfesc};
  for (int round = 0; round < 300; ++round) {
    // Frames of 0 to 1200 positions (past the buffer's 512 too) with a varying share of framing
    // bytes inside, now and then junk between them.
    test::Bytes bytes;
    const unsigned framing_per_mille = std::array{0u, 5u, 20u, 100u, 400u}[random() % 5];
    while (bytes.size() < 4000) {
      if (random() % 8 == 0) {
        for (auto junk = static_cast<unsigned>(random() % 20); junk > 0; --junk)
          bytes.push_back(static_cast<std::uint8_t>(random()));
      }
      bytes.push_back(kFend);
      for (auto body = static_cast<unsigned>(random() % 1200); body > 0; --body) {
        bytes.push_back(random() % 1000 < framing_per_mille ? framing[random() % 4] : static_cast<std::uint8_t>(random()));
      }
      bytes.push_back(kFend);
    }
    ByteByByteCut model;
    for (const std::uint8_t b : bytes) model.Byte(b);

    KissDeframer loop;
    std::vector<std::int64_t> lengths;
    std::vector<FrameBuf> buffers;
    std::span<const std::uint8_t> rest(bytes);
    while (!rest.empty()) {
      auto piece = rest.first(std::min<std::size_t>(rest.size(), 1 + random() % 700));
      rest = rest.subspan(piece.size());
      while (!piece.empty()) {
        piece = piece.subspan(loop.Feed(piece));
        if (loop.FrameFinished()) {
          lengths.push_back(loop.LastFrame().length);
          buffers.push_back(loop.Buffer());
        }
      }
    }
    ASSERT_EQ(lengths, model.lengths) << "round " << round;
    ASSERT_TRUE(buffers == model.buffers) << "round " << round;
    ASSERT_TRUE(loop.Buffer() == model.buf) << "round " << round;
    ASSERT_EQ(loop.EscPending(), model.esc_) << "round " << round;
  }
}

}  // namespace
}  // namespace qib2
