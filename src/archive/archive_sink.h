#pragma once
// The sink that stores beacons in an archive. Beacons are held and stored a batch at a time, each
// batch in one transaction with the capture's count of new beacons, so a load killed halfway
// leaves whole batches, counted, and a re-import stores the rest. A beacon already in the archive
// (the same frame bytes) is counted as a repeat. Every beacon, new or repeat, is stored as a
// reception of the capture: its number in the load and its reception time where known.

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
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

  // A live reception hears a beacon every few seconds: with an interval, a beacon that arrives
  // this long after the last store is stored at once with those held.
  void SetStoreInterval(std::chrono::milliseconds interval) { interval_ = interval; }

  void Add(std::int64_t number, const BeaconFrame& frame) override;
  void AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) override;
  // Stores the beacons still held. False (and Error() says why) once any store has failed; the
  // sink then stores nothing more.
  bool Flush();

  std::int64_t NewBeacons() const { return new_beacons_; }
  std::int64_t Repeats() const { return repeats_; }
  const QString& Error() const { return error_; }

 private:
  bool Prepare();
  bool CountNewBeacons(std::int64_t added, QString& error);
  bool Store();

  Archive& archive_;
  const std::int64_t capture_id_;
  const std::size_t batch_;
  std::chrono::milliseconds interval_{0};
  std::chrono::steady_clock::time_point last_store_ = std::chrono::steady_clock::now();
  std::vector<BeaconFrame> held_;
  std::vector<ReceptionMark> marks_;  // one for each held beacon
  std::unique_ptr<BeaconInsert> insert_;
  std::int64_t new_beacons_ = 0;
  std::int64_t repeats_ = 0;
  QString error_;
};

}  // namespace qib2
