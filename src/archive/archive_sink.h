#pragma once
// The sink that stores beacons in an archive. Beacons are held and stored a batch at a time, each
// batch in one transaction with the capture's count of new beacons, so a load killed halfway
// leaves whole batches, counted, and a re-import stores the rest. A beacon already in the archive
// (the same frame bytes) is counted as a repeat. Every beacon, new or repeat, is stored as a
// reception of the capture: its number in the load and its reception time where known.
//
// Where the backend allows it (SQLite), a full batch is stored by a writer thread of the sink's
// own, keys hashed there too, while the load goes on filling the next one: the load waits only
// when the writer is still busy with the last batch. The archive's connection is the writer's
// until Flush returns.

#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/beacon_row.h"
#include "beacon/beacon_sink.h"

namespace qib2 {

inline constexpr std::size_t kArchiveBatch = 10000;

class BeaconInsert;

class ArchiveSink final : public BeaconSink {
 public:
  // Stores beacons as first heard in capture `capture_id` (see archive_captures.h).
  ArchiveSink(Archive& archive, std::int64_t capture_id, std::size_t batch = kArchiveBatch);
  ~ArchiveSink() override;
  ArchiveSink(const ArchiveSink&) = delete;
  ArchiveSink& operator=(const ArchiveSink&) = delete;

  // A live reception hears a beacon every few seconds: with an interval, a beacon that arrives
  // this long after the last store is stored at once with those held.
  void SetStoreInterval(std::chrono::milliseconds interval) { interval_ = interval; }

  void Add(std::int64_t number, const BeaconFrame& frame) override;
  void AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) override;
  // Stores the beacons still held and waits for the writer. False (and Error() says why) once any
  // store has failed; the sink then stores nothing more.
  bool Flush();

  std::int64_t NewBeacons() const;
  std::int64_t Repeats() const;
  QString Error() const;

 private:
  struct Batch {
    std::vector<BeaconFrame> frames;
    std::vector<ReceptionMark> marks;  // one for each frame
  };

  bool Prepare();
  // Hands the held beacons on: to the writer thread, or stored at once.
  void Store(bool last);
  // Stores `batch` and counts it; false once a store failed.
  bool StoreNow(Batch& batch);
  void Write();
  // Waits until the writer holds no batch.
  void WaitForWriter();
  bool Failed() const;

  Archive& archive_;
  const std::int64_t capture_id_;
  const std::size_t batch_;
  std::chrono::milliseconds interval_{0};
  std::chrono::steady_clock::time_point last_store_ = std::chrono::steady_clock::now();
  Batch held_;
  std::unique_ptr<BeaconInsert> insert_;
  bool prepared_ = false;

  // Shared with the writer thread.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Batch> writing_;  // the batch the writer stores, until stored
  bool stop_ = false;
  std::int64_t new_beacons_ = 0;
  std::int64_t repeats_ = 0;
  QString error_;
  std::thread writer_;  // last: it goes first
};

}  // namespace qib2
