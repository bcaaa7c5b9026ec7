#include "frames/kiss_deframer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qib2 {
namespace {

// The first FEND or FESC in [p, end), or end. Every other byte outside an escape is stored as it
// is, so a frame is mostly long runs of such bytes. Eight bytes are tested at a time: a byte of
// x ^ pattern is zero where x holds the pattern's byte, and (y - ones) & ~y sets the high bit of
// the lowest zero byte of y (the borrow can only mark bytes above a true zero).
const std::uint8_t* FindFendOrFesc(const std::uint8_t* p, const std::uint8_t* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    for (; end - p >= 8; p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      const std::uint64_t fend = word ^ (kOnes * kFend);
      const std::uint64_t fesc = word ^ (kOnes * kFesc);
      const std::uint64_t hits = ((fend - kOnes) & ~fend & kHighs) | ((fesc - kOnes) & ~fesc & kHighs);
      if (hits != 0) return p + std::countr_zero(hits) / 8;
    }
  }
  for (; p != end; ++p) {
    if (*p == kFend || *p == kFesc) return p;
  }
  return end;
}

}  // namespace

void KissDeframer::StartLoad() {
  esc_pending_ = false;
  pass_ = Pass::kStart;
  frame_pos_ = 0;
  frame_finished_ = false;
  skipped_bytes_ = 0;
}

std::size_t KissDeframer::Feed(std::span<const std::uint8_t> chunk) {
  frame_finished_ = false;
  const std::uint8_t* const begin = chunk.data();
  const std::uint8_t* const end = begin + chunk.size();
  const std::uint8_t* p = begin;
  while (p != end) {
    switch (pass_) {
      case Pass::kStart: {
        const std::uint8_t first = *p++;
        if (first == kFend) {
          pass_ = Pass::kCut;
          frame_pos_ = 0;
        } else {
          pass_ = Pass::kSkip;
          ++skipped_bytes_;
        }
        break;
      }
      case Pass::kSkip: {
        const void* fend = std::memchr(p, kFend, static_cast<std::size_t>(end - p));
        if (fend == nullptr) {
          skipped_bytes_ += end - p;
          return chunk.size();
        }
        skipped_bytes_ += static_cast<const std::uint8_t*>(fend) - p;
        p = static_cast<const std::uint8_t*>(fend) + 1;
        pass_ = Pass::kStart;
        return static_cast<std::size_t>(p - begin);
      }
      case Pass::kCut: {
        while (p != end) {
          if (!esc_pending_) {
            // Without a pending escape only FEND and FESC need a look; the run before them is
            // stored in one copy, clipped to the buffer as Store clips single bytes.
            const std::uint8_t* const run_end = FindFendOrFesc(p, end);
            const std::int64_t run = run_end - p;
            if (frame_pos_ < kFrameBufPositions) {
              const std::int64_t stored = std::min<std::int64_t>(run, kFrameBufPositions - frame_pos_);
              std::memcpy(frame_buf_.data() + frame_pos_ + 1, p, static_cast<std::size_t>(stored));
            }
            frame_pos_ += run;
            p = run_end;
            if (p == end) break;
          }
          const std::uint8_t in_byte = *p++;
          ++frame_pos_;  // every byte read advances the position, escapes and the closing FEND too
          switch (in_byte) {
            case kFesc:
              esc_pending_ = true;  // the position keeps its earlier content for now
              break;
            case kTfesc: StorePartner(kFesc, kTfesc); break;
            case kTfend: StorePartner(kFend, kTfend); break;
            default:
              Store(frame_pos_, in_byte);  // the closing FEND is stored too
              if (in_byte == kFend) {
                pass_ = Pass::kStart;
                frame_finished_ = true;
                last_length_ = frame_pos_ - 1;
                return static_cast<std::size_t>(p - begin);
              }
              break;
          }
        }
        return chunk.size();
      }
    }
  }
  return chunk.size();
}

}  // namespace qib2
