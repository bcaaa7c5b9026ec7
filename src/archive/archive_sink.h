#pragma once
// The sink that stores beacons in an archive. Beacons are held and stored a batch at a time, each
// batch in one transaction with the capture's count of new beacons, so a load killed halfway
// leaves whole batches, counted, and a re-import stores the rest. A beacon already in the archive (the same frame bytes) is counted as a repeat.

#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/archive.h"
#include "beacon/beacon_sink.h"

namespace qib2 {

inline constexpr std::size_t kArchiveBatch = 10000;

// The unique key of a beacon in the archive: the frame's FCPU time field (big-endian), then the
// SHA-256 of its 245 frame bytes. Equal frames give equal keys, and two different frames are
// never taken for one (that takes equal times and equal SHA-256s). The time in front is there for
// speed: beacons are heard, and so imported, in about time order, so the keys of one capture go
// into the unique index side by side instead of all over it, and each stored batch rewrites a
// few pages of the index rather than most of them.
inline constexpr std::size_t kBeaconHashBytes = 4 + 32;
using BeaconHashBytes = std::array<std::uint8_t, kBeaconHashBytes>;

// Makes beacon keys one after another without allocating: a million are made per import.
class BeaconHasher {
 public:
  BeaconHasher();
  ~BeaconHasher();
  BeaconHasher(const BeaconHasher&) = delete;
  BeaconHasher& operator=(const BeaconHasher&) = delete;

  BeaconHashBytes Hash(const BeaconFrame& frame);

 private:
  struct Digest;
  std::unique_ptr<Digest> digest_;
};

// Puts beacons into the archive's table: SQLite and PostgreSQL each have their own.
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
  std::unique_ptr<BeaconInsert> insert_;
  std::int64_t new_beacons_ = 0;
  std::int64_t repeats_ = 0;
  QString error_;
};

}  // namespace qib2
