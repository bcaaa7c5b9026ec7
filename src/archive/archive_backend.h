#pragma once
// Where a SQLite archive and a PostgreSQL one differ, and only there: how an archive is opened
// (and made), how a batch of beacons goes in, and how the whole archive is read. Everything else
// (the schema's tables, the captures, the sink's batches, a ranged read, the CSV export) is one
// code through Qt SQL.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "archive/archive.h"
#include "archive/archive_read.h"
#include "archive/beacon_row.h"
#include "beacon/beacon_frame.h"
#include "store/beacon_store.h"

namespace qib2 {

// Puts beacons into the archive's table, and a reception of each (marks[i] of frames[i]) into
// its own, within the caller's transaction.
class BeaconInsert {
 public:
  virtual ~BeaconInsert() = default;
  // How many of `frames` were new, or -1 (Error() says why).
  virtual std::int64_t Insert(std::span<const BeaconFrame> frames, std::span<const ReceptionMark> marks, std::int64_t capture_id,
                              std::int64_t heard_at) = 0;
  virtual QString Error() const = 0;

  // Stores a batch in a transaction of its own, which also grows capture `capture_id`'s count of
  // new beacons by the new ones, so that the count stays true whenever an import is killed: how
  // many were new, or -1 and `error` (nothing of the batch stays). The archive's own transaction
  // through Qt SQL, unless a backend does better.
  virtual std::int64_t StoreBatch(Archive& archive, std::span<const BeaconFrame> frames, std::span<const ReceptionMark> marks,
                                  std::int64_t capture_id, std::int64_t heard_at, QString& error);
  // Whether StoreBatch may run on another thread than the archive's, while that one leaves the
  // archive alone: Qt SQL's connections may not, SQLite's own handle may.
  virtual bool OnAnyThread() const { return false; }
};

// The statement that inserts `rows` beacons, skipping those the archive holds.
QString BeaconInsertSql(std::size_t rows);
// The statement that inserts `rows` receptions, each naming its beacon by its key, skipping those
// the archive holds: the same number of the same capture, as an import carried on reads again.
QString ReceptionInsertSql(std::size_t rows);

class ArchiveBackend {
 public:
  // The backend of the location's kind.
  static std::unique_ptr<ArchiveBackend> For(const ArchiveLocation& location);

  virtual ~ArchiveBackend() = default;

  // Opens the archive at `location`; with kWrite a missing or empty one is made (Archive::Open).
  virtual Archive::Opened Open(const ArchiveLocation& location, Archive::Access access) const = 0;
  // The statement that starts a write transaction.
  virtual QString BeginStatement() const = 0;
  // The file the archive lives in, which no export may replace; empty for a server.
  virtual QString OwnFile(const ArchiveLocation& location) const = 0;
  // A prepared insert on `archive`'s connection, or null and `error`.
  virtual std::unique_ptr<BeaconInsert> NewInsert(Archive& archive, QString& error) const = 0;
  // Every beacon into `store`, as ReadArchiveIntoStore (archive_store.h) describes.
  virtual ArchiveRead ReadAll(Archive& archive, BeaconStore& store,
                              const std::function<bool(std::int64_t)>& keep_going) const = 0;
};

}  // namespace qib2
