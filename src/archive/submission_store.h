#pragma once
// The archive of a collection server: stations report what they heard (a beacon, when, where
// from) and every report is kept as a reception, each beacon once. Reports are stored a batch at
// a time, each batch in one transaction, so that a server answering many stations commits once
// for all of them and answers none before its report is on disk.
//
// Used on the thread that opened it.

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_location.h"
#include "archive/sqlite_checkpointer.h"
#include "beacon/beacon_frame.h"
#include "frames/kiss_timestamp.h"

namespace qib2 {

// One station's report of one beacon.
struct StationReport {
  BeaconFrame frame{};
  QString station;       // the callsign, already checked
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  ReceptionTime received{};
};

enum class ReportOutcome : std::uint8_t {
  kNewBeacon,     // the archive did not hold the beacon: stored, with its reception
  kNewReception,  // the beacon was there; this station's reception of it at this time was not
  kDuplicate,     // the same station reported the same beacon at the same time before: nothing stored
};

struct StoredReports {
  std::vector<ReportOutcome> outcomes;  // one per report, in order, when error is empty
  QString error;                        // why nothing of the batch was stored
};

class SubmissionStore {
 public:
  struct Opened {
    std::unique_ptr<SubmissionStore> store;
    QString error;  // why not, when store is null
  };
  // Opens `location` for writing (a new archive where there is none), brought up to date.
  static Opened Open(const ArchiveLocation& location);

  ~SubmissionStore();
  SubmissionStore(const SubmissionStore&) = delete;
  SubmissionStore& operator=(const SubmissionStore&) = delete;

  // All of `reports` in one transaction, or none of them. Reports within one batch that repeat
  // each other are duplicates of the first. A database server that went away (restarted) is
  // connected to again on its own, at most once a second: meanwhile each batch fails at once with
  // one plain reason, and no statement is sent to a closed connection.
  StoredReports Store(std::span<const StationReport> reports);

  Archive& Stored() { return *archive_; }

  // The text a station's captures row gives as its path: where its receptions came from.
  static QString SourceOf(const QString& station);

 private:
  class Writer;
  explicit SubmissionStore(std::unique_ptr<Archive> archive);
  bool Connected(QString& error);
  std::unique_ptr<Archive> archive_;
  bool lost_ = false;  // the database server went away: connect again before the next batch
  std::chrono::steady_clock::time_point next_attempt_{};
  // Holds prepared statements on the archive's connection: goes first.
  std::unique_ptr<Writer> writer_;
  // A SQLite archive's checkpoints, off the thread that answers for the commits; goes before
  // the archive's connection, which it hooks.
  std::unique_ptr<SqliteCheckpointer> checkpointer_;
};

}  // namespace qib2
