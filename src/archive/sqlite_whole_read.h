#pragma once
// A whole SQLite archive into a store (ReadArchiveIntoStore, archive_store.h): the rows in the
// order they lie in the file, which is the order stored, checked against their keys on other
// threads while the read goes on, and put in FCPU-time order afterwards only when they are not.

#include <cstdint>
#include <functional>

#include "archive/archive_read.h"
#include "store/beacon_store.h"

struct sqlite3;

namespace qib2 {

ArchiveRead ReadSqliteWhole(sqlite3* db, std::int64_t expected, BeaconStore& store,
                            const std::function<bool(std::int64_t)>& keep_going);

}  // namespace qib2
