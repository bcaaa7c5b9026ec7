#include "frames/kiss_timestamp.h"

namespace qib2 {
namespace {

// 10000-01-01T00:00:00Z: the first instant a four-digit year cannot show.
constexpr std::int64_t kEndOfYear9999Ms = 253402300800000;

}  // namespace

std::optional<ReceptionTime> KissTimestamp(const FrameBuf& frame_buf, const CutFrame& frame) {
  if (frame.length != kKissTimestampPositions || frame_buf[1] != kKissTimestampCommand) return std::nullopt;
  std::uint64_t ms = 0;
  for (std::size_t pos = 2; pos <= 9; ++pos) ms = (ms << 8) | frame_buf[pos];
  if (ms >= static_cast<std::uint64_t>(kEndOfYear9999Ms)) return std::nullopt;
  return ReceptionTime{std::chrono::milliseconds{static_cast<std::int64_t>(ms)}};
}

void AppendKissTimestamp(ReceptionTime time, std::vector<std::uint8_t>& out) {
  const auto ms = static_cast<std::uint64_t>(time.time_since_epoch().count());
  out.push_back(kFend);
  out.push_back(kKissTimestampCommand);
  for (int shift = 56; shift >= 0; shift -= 8) {
    const auto byte = static_cast<std::uint8_t>(ms >> shift);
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

void TimestampInserter::Insert(std::span<const std::uint8_t> received, ReceptionTime time, std::vector<std::uint8_t>& out) {
  std::span<const std::uint8_t> rest = received;
  while (!rest.empty()) {
    // Between passes the next byte starts one: a FEND there opens a frame cut.
    if (deframer_.BetweenPasses() && rest.front() == kFend && !deframer_.EscPending()) {
      AppendKissTimestamp(time, out);
    }
    const std::size_t used = deframer_.Feed(rest);
    out.insert(out.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(used));
    rest = rest.subspan(used);
  }
}

}  // namespace qib2
