#include "gen_capture/kiss_framing.h"

namespace qib2::gen {

void AppendKissFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> positions) {
  out.push_back(kFend);
  for (const std::uint8_t byte : positions) {
    if (byte == kFend) {
      out.push_back(kFesc);
      out.push_back(kTfend);
    } else if (byte == kFesc) {
      out.push_back(kFesc);
      out.push_back(kTfesc);
    } else {
      out.push_back(byte);
    }
  }
  out.push_back(kFend);
}

std::vector<std::uint8_t> FrameWithKiss(std::span<const std::uint8_t> positions) {
  std::vector<std::uint8_t> out;
  out.reserve(positions.size() + positions.size() / 8 + 2);
  AppendKissFrame(out, positions);
  return out;
}

}  // namespace qib2::gen
