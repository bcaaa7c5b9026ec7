#pragma once
// The time each beacon of an archive was first received, for a store that ReadArchiveIntoStore
// filled: the window shows and charts it as a capture's timestamp frames.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_integrity.h"
#include "store/beacon_store.h"

namespace qib2 {

struct EarliestReceptions {
  std::int64_t timed = 0;  // beacons given a time
  QString error;           // why none were given
};

// Gives beacon n of `store` the earliest time the archive holds for it; `damaged` are the beacons
// the read left out. Beacons no reception dated keep none. When the archive took beacons since the
// read, so that the store's beacons and the archive's no longer line up, no beacon gets a time.
// `keep_going` is asked every few thousand beacons; false stops, and no beacon keeps a time.
EarliestReceptions ReadEarliestReceptions(Archive& archive, const std::vector<DamagedBeacon>& damaged, BeaconStore& store,
                                          const std::function<bool(std::int64_t)>& keep_going = {});

}  // namespace qib2
