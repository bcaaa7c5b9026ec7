#pragma once
// What a beacon's row holds beside its frame bytes: its unique key and its reset count.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "beacon/beacon_frame.h"

namespace qib2 {

// The unique key of a beacon in the archive: the frame's FCPU time field (big-endian), then the
// SHA-256 of its 245 frame bytes. Equal frames give equal keys, and two different frames are
// never taken for one (that takes equal times and equal SHA-256s). The time in front is there for
// speed: beacons are heard, and so imported, in about time order, so the keys of one capture go
// into the unique index side by side instead of all over it, and each stored batch rewrites a
// few pages of the index rather than most of them.
inline constexpr std::size_t kBeaconHashBytes = 4 + 32;
using BeaconHashBytes = std::array<std::uint8_t, kBeaconHashBytes>;

// Makes beacon keys one after another without allocating: a million are made per import.
class BeaconHasher {
 public:
  BeaconHasher();
  ~BeaconHasher();
  BeaconHasher(const BeaconHasher&) = delete;
  BeaconHasher& operator=(const BeaconHasher&) = delete;

  BeaconHashBytes Hash(const BeaconFrame& frame);

 private:
  struct Digest;
  std::unique_ptr<Digest> digest_;
};

std::int32_t BeaconResetCount(const BeaconFrame& frame);

// What a reception's row holds beside its beacon and its capture: the beacon's number in the
// capture or reception (from 1), and when it was received, in milliseconds since 1970, where a
// timestamp frame said so.
struct ReceptionMark {
  std::int64_t number = 0;
  std::optional<std::int64_t> received_ms;
};

}  // namespace qib2
