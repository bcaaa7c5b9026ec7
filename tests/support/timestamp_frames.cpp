#include "support/timestamp_frames.h"

#include <cstdint>
#include <optional>

namespace qib2::test {
namespace {

// The timestamp frame starting at `at`, unescaped: its time and its length in bytes.
std::optional<std::pair<ReceptionTime, std::size_t>> TimestampAt(const std::string& bytes, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  if (at + 11 > bytes.size() || byte(at) != kFend || byte(at + 1) != kKissTimestampCommand) return std::nullopt;
  std::uint64_t ms = 0;
  std::size_t i = at + 2;
  for (int got = 0; got < 8; ++got) {
    if (i >= bytes.size()) return std::nullopt;
    std::uint8_t value = byte(i++);
    if (value == kFend) return std::nullopt;
    if (value == kFesc) {
      if (i >= bytes.size()) return std::nullopt;
      const std::uint8_t partner = byte(i++);
      if (partner == kTfend)
        value = kFend;
      else if (partner == kTfesc)
        value = kFesc;
      else
        return std::nullopt;
    }
    ms = (ms << 8) | value;
  }
  if (i >= bytes.size() || byte(i) != kFend) return std::nullopt;
  return std::pair{ReceptionTime{std::chrono::milliseconds{static_cast<std::int64_t>(ms)}}, i + 1 - at};
}

}  // namespace

std::string WithoutTimestampFrames(const std::string& recording, ReceptionTime from, ReceptionTime to) {
  std::string rest;
  rest.reserve(recording.size());
  for (std::size_t at = 0; at < recording.size();) {
    const auto stamp = TimestampAt(recording, at);
    if (stamp && stamp->first >= from && stamp->first <= to) {
      at += stamp->second;
    } else {
      rest.push_back(recording[at++]);
    }
  }
  return rest;
}

}  // namespace qib2::test
