#pragma once
// Reception times inside a KISS stream. Decoders that save KISS files write, before each frame
// they received, a frame with command byte 9 that holds the moment it was received: 8 bytes,
// big-endian, milliseconds since 1970-01-01 00:00 UTC. Such a frame dates the frame right after
// it and nothing else.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frames/kiss.h"
#include "frames/kiss_deframer.h"

namespace qib2 {

using ReceptionTime = std::chrono::sys_time<std::chrono::milliseconds>;

inline constexpr std::uint8_t kKissTimestampCommand = 0x09;
// The command byte and the 8 bytes of the time.
inline constexpr std::int64_t kKissTimestampPositions = 9;

// The time a just-cut frame holds, when it is a timestamp frame: command byte 9 and exactly 8
// bytes. A time before 1970 or after the year 9999 is no reception time.
std::optional<ReceptionTime> KissTimestamp(const FrameBuf& frame_buf, const CutFrame& frame);

// The timestamp frame of `time`, FENDs included, its bytes escaped as KISS requires.
void AppendKissTimestamp(ReceptionTime time, std::vector<std::uint8_t>& out);

// Puts a timestamp frame before every frame of a received byte stream, and only between two
// frames: where a FEND opens a frame cut while no escape is pending (a pending escape would take
// the timestamp's bytes as its partner). Everything received is passed on unchanged and in order,
// so the stream with the timestamp frames taken out is exactly the stream received, and it cuts
// into the same frames. The state carries across chunks as the frame loop's does.
class TimestampInserter {
 public:
  // Appends `received` to `out`, with a timestamp frame of `time` before each frame that opens in it.
  void Insert(std::span<const std::uint8_t> received, ReceptionTime time, std::vector<std::uint8_t>& out);

 private:
  KissDeframer deframer_;
};

}  // namespace qib2
