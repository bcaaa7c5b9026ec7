#pragma once
// A whole archive read into a store, as the window shows it: every beacon in FCPU-time order, ties
// in the order first heard. A SQLite archive is read in the order its rows lie in the file, which
// is the order they were stored, and put in FCPU-time order afterwards only when it is not in it
// already; that reads a year of passes several times faster than walking the time index.

#include <cstdint>
#include <functional>

#include "archive/archive.h"
#include "archive/archive_read.h"
#include "store/beacon_store.h"

namespace qib2 {

// Adds the beacons to `store` (which a caller has started). `keep_going` is asked every few
// thousand beacons; false stops the read, and the store keeps what it holds, in the order read.
// While beacons read out of order are sorted, `store` is empty and `keep_going` is asked every
// few milliseconds; false then only stops the asking.
ArchiveRead ReadArchiveIntoStore(Archive& archive, BeaconStore& store, const std::function<bool(std::int64_t)>& keep_going = {});

}  // namespace qib2
