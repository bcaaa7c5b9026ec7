#pragma once
// The decoded beacons of the most recent load, in file order, numbered from 1.
//
// The store grows with the file and never moves a record once written (it grows in blocks), so a
// window handler that runs while a load yields always sees complete records. A load overwrites
// records from 1 upwards; records above its count keep what an earlier load left there.
//
// A million beacons fill over a gigabyte, and fresh memory is not free: the kernel clears every
// page, and on some machines (virtual ones above all) the first touch of each 4 KB page costs more
// than decoding the beacons on it. So the store grows in large blocks on huge-page boundaries,
// offered to the kernel as huge pages, and the block after the one being filled is faulted in on
// a thread of its own while the load decodes. Memory follows the count, plus at most that one
// block ahead.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <future>
#include <vector>

#include "store/beacon_record.h"

namespace qib2 {

class BeaconStore {
 public:
  BeaconStore() = default;
  ~BeaconStore();
  BeaconStore(const BeaconStore&) = delete;
  BeaconStore& operator=(const BeaconStore&) = delete;

  std::int64_t BeaconCount() const { return count_; }
  // Records that exist: the ones some load has reached, this one or an earlier one.
  std::int64_t Capacity() const { return reached_; }

  void StartLoad() { count_ = 0; }

  // The record for the next beacon. The count is raised only by Commit(), once the record has
  // been filled, so no reader ever meets a half-written record.
  BeaconRecord& NextRecord() {
    if (count_ == reached_) Reach();
    return RecordAt(count_);
  }
  void Commit() { ++count_; }

  // Record n (1-based) or nullptr when no load has ever reached it.
  const BeaconRecord* Record(std::int64_t n) const {
    if (n < 1 || n > reached_) return nullptr;
    return &const_cast<BeaconStore*>(this)->RecordAt(n - 1);
  }

  // A multiple of the 2 MB huge page.
  static constexpr std::size_t kBlockBytes = std::size_t{16} << 20;
  static constexpr std::int64_t kRecordsPerBlock = kBlockBytes / sizeof(BeaconRecord);

 private:
  struct BlockRelease {
    void operator()(BeaconRecord* block) const;
  };
  using Block = std::unique_ptr<BeaconRecord, BlockRelease>;

  // Memory for kRecordsPerBlock records, none of them constructed yet; throws std::bad_alloc.
  static Block NewBlock();
  // Constructs record reached_ + 1, the first record past any that a load has reached.
  void Reach();

  BeaconRecord& RecordAt(std::int64_t index) {
    return blocks_[static_cast<std::size_t>(index / kRecordsPerBlock)].get()[index % kRecordsPerBlock];
  }

  std::vector<Block> blocks_;
  std::int64_t count_ = 0;
  std::int64_t reached_ = 0;
  // Faults in the newest block while the one before it fills. Last, so that it is waited for
  // before any block goes.
  std::future<void> warming_;
};

}  // namespace qib2
