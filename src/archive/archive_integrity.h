#pragma once
// Whether what an archive holds is whole. Every stored beacon carries its key (BeaconHasher: the
// frame's FCPU time, then the SHA-256 of its bytes), so a frame, key or time that changed on the
// disk is caught when the beacon is read back, and named instead of being shown or exported as
// telemetry. A SQLite file's own structure is checked before anything is written into it.

#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/beacon_row.h"
#include "beacon/beacon_frame.h"

namespace qib2 {

struct DamagedBeacon {
  std::int64_t id = 0;
  std::int64_t fcpu_time = 0;  // as stored
};

// Checks stored beacons one after another, with a hasher of its own: one per thread.
class StoredBeaconCheck {
 public:
  // Whether `frame` is the one stored with key `hash` and FCPU time `fcpu_time`.
  bool Whole(std::span<const std::uint8_t> hash, std::int64_t fcpu_time, const BeaconFrame& frame);

 private:
  BeaconHasher hasher_;
};

// "2 damaged beacons: id 17 at 2013-03-10T14:22:05Z, id 904 at ...", the first few named.
QString DamagedBeaconsText(const std::vector<DamagedBeacon>& damaged);

// SQLite's check of every page of the file (PRAGMA quick_check): empty when whole, or what is
// wrong. It reads the whole file: about a second for a million beacons.
QString CheckSqliteStructure(QSqlDatabase& db);

}  // namespace qib2
