#include "capture/frame_loop.h"

#include <cstring>

namespace qib2 {

void FrameLoop::StartLoad() {
  esc_pending_ = false;
  pass_ = Pass::kStart;
  frame_pos_ = 0;
  frame_finished_ = false;
}

std::size_t FrameLoop::Feed(std::span<const std::uint8_t> chunk) {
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
        }
        break;
      }
      case Pass::kSkip: {
        const void* fend = std::memchr(p, kFend, static_cast<std::size_t>(end - p));
        if (fend == nullptr) return chunk.size();
        p = static_cast<const std::uint8_t*>(fend) + 1;
        pass_ = Pass::kStart;
        return static_cast<std::size_t>(p - begin);
      }
      case Pass::kCut: {
        while (p != end) {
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
