#pragma once
// The frame loop: cuts a capture's byte stream into KISS frames, one pass at a time.
//
// A pass starts with one byte. A FEND opens a frame cut that runs up to and including the next
// FEND read as such (an escaped FEND never ends a frame). Any other byte starts a skip run that
// consumes bytes up to and including the next FEND; that FEND does not open a frame, and neither
// does the FEND that closes a frame. Bytes arrive in chunks of any size; the loop's state carries
// across chunk boundaries, so the result never depends on how the stream was split.

#include <cstddef>
#include <cstdint>
#include <span>

#include "frames/kiss.h"

namespace qib2 {

// What the cut of one frame left behind.
struct CutFrame {
  // Positions the frame took before its closing FEND (an escape pair counts as one position).
  std::int64_t length = 0;
};

class KissDeframer {
 public:
  enum class Pass : std::uint8_t { kStart, kCut, kSkip };

  // Feeds bytes up to the end of the next finished pass, or the whole chunk if no pass finishes
  // in it. Returns the number of bytes consumed. After a return, `FrameFinished()` says whether
  // the pass that just ended was a frame cut closed by its FEND; then `FrameBuf` holds the frame.
  std::size_t Feed(std::span<const std::uint8_t> chunk);

  // True right after Feed() ended a frame cut on its closing FEND.
  bool FrameFinished() const { return frame_finished_; }
  CutFrame LastFrame() const { return CutFrame{last_length_}; }
  // True while no pass is under way: the loop stands between frames or skip runs.
  bool BetweenPasses() const { return pass_ == Pass::kStart; }
  bool InFrame() const { return pass_ == Pass::kCut; }

  // Starts a new load: the escape is cleared, the frame buffer is kept as it is.
  void StartLoad();
  // Starts a new load between passes with the buffer and the escape a load had there.
  void ResumeLoad(const FrameBuf& buffer, bool escape_pending) {
    StartLoad();
    frame_buf_ = buffer;
    esc_pending_ = escape_pending;
  }

  const FrameBuf& Buffer() const { return frame_buf_; }
  FrameBuf& Buffer() { return frame_buf_; }
  bool EscPending() const { return esc_pending_; }
  // Bytes that skip runs consumed before their FEND since StartLoad: bytes outside any frame.
  std::int64_t SkippedBytes() const { return skipped_bytes_; }

 private:
  void Store(std::int64_t pos, std::uint8_t value) {
    // A position outside 1..512 is dropped and the cut goes on: an overlong frame of another
    // station must not make the capture unreadable.
    if (pos >= 1 && pos <= kFrameBufPositions) frame_buf_[static_cast<std::size_t>(pos)] = value;
  }

  // After FESC a partner steps back onto the FESC's position and stores the byte it stands
  // for; without a pending escape it is stored as it is.
  void StorePartner(std::uint8_t escaped, std::uint8_t literal) {
    if (esc_pending_) {
      --frame_pos_;
      Store(frame_pos_, escaped);
      esc_pending_ = false;
    } else {
      Store(frame_pos_, literal);
    }
  }

  FrameBuf frame_buf_{};
  std::int64_t frame_pos_ = 0;
  // Set by FESC and cleared only by TFEND or TFESC, so it carries from one frame into the next.
  bool esc_pending_ = false;
  Pass pass_ = Pass::kStart;
  bool frame_finished_ = false;
  std::int64_t last_length_ = 0;
  std::int64_t skipped_bytes_ = 0;
};

}  // namespace qib2
