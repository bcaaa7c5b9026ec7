#pragma once
// The archive in a SQLite file: opened with care for what lies at its path (links, a foreign or
// damaged file), in WAL; beacons stored and read in bulk through SQLite's own handle.

#include <memory>

namespace qib2 {

class ArchiveBackend;

std::unique_ptr<ArchiveBackend> NewSqliteBackend();

}  // namespace qib2
