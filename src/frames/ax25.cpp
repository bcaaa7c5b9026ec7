#include "frames/ax25.h"

namespace qib2 {

std::uint8_t ShiftRightOne(std::uint8_t b) { return static_cast<std::uint8_t>(b >> 1); }

std::uint8_t ShiftRightN(std::uint8_t b, std::int16_t n) {
  if (n <= 0) return b;
  if (n >= 8) return 0;
  return static_cast<std::uint8_t>(b >> n);
}

std::string SourceCallsign(const FrameBuf& frame_buf) {
  std::string text;
  for (int pos = kSourceCallsignFirst; pos <= kSourceCallsignLast; ++pos) {
    text.push_back(static_cast<char>(ShiftRightN(frame_buf[static_cast<std::size_t>(pos)], 1)));
  }
  // Only blanks are trimmed; a NUL or any other character stays part of the callsign.
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
  } else {
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
  const int ssid = (frame_buf[kSourceSsidPos] & kSsidMask) / 2;
  if (ssid > 0) {
    // Appended in two steps: GCC 12 warns (-Wrestrict) about "-" + std::string in a release build.
    text += '-';
    text += std::to_string(ssid);
  }
  return text;
}

}  // namespace qib2
