#pragma once
// Reading an archive back: every beacon in FCPU-time order (ties in the order first heard), into
// any sink, each checked against its key on the way.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_integrity.h"
#include "beacon/beacon_sink.h"

namespace qib2 {

// FCPU times from..to, both included; an open end has no bound.
struct FcpuRange {
  std::optional<std::int32_t> from;
  std::optional<std::int32_t> to;
};

struct ArchiveRead {
  std::int64_t beacons = 0;            // handed on: whole ones only
  QString error;                       // why the read ended early
  std::vector<DamagedBeacon> damaged;  // beacons whose bytes no longer match their key: left out
  bool file_damaged = false;           // the read ended on a page the database found malformed
};

// Hands the whole beacons in `range` to `sink`, numbered from 1, and names the damaged ones.
// `keep_going` is asked every few thousand beacons; false stops the read. A read of the whole
// archive that found fewer beacons than the table holds (a damaged index) ends in an error.
ArchiveRead ReadArchive(Archive& archive, const FcpuRange& range, BeaconSink& sink,
                        const std::function<bool(std::int64_t)>& keep_going = {});

}  // namespace qib2
