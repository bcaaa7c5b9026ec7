#pragma once
// The decoded beacons of the most recent load, in file order, numbered from 1.
//
// The store grows with the file and never moves a record once written (it grows in blocks), so a
// window handler that runs while a load yields always sees complete records. A load overwrites
// records from 1 upwards; records above its count keep what an earlier load left there.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "store/beacon_record.h"

namespace qib2 {

class BeaconStore {
 public:
  std::int64_t BeaconCount() const { return count_; }
  // Records that exist, whether the last load reached them or an earlier one did.
  std::int64_t Capacity() const { return static_cast<std::int64_t>(blocks_.size()) * kBlockSize; }

  void StartLoad() { count_ = 0; }

  // The record for the next beacon. The count is raised only by Commit(), once the record has
  // been filled, so no reader ever meets a half-written record.
  BeaconRecord& NextRecord() {
    if (count_ >= Capacity()) blocks_.push_back(std::make_unique<Block>());
    return RecordAt(count_);
  }
  void Commit() { ++count_; }

  // Record n (1-based) or nullptr when no load has ever reached it.
  const BeaconRecord* Record(std::int64_t n) const {
    if (n < 1 || n > Capacity()) return nullptr;
    return &const_cast<BeaconStore*>(this)->RecordAt(n - 1);
  }

 private:
  static constexpr std::int64_t kBlockSize = 4096;
  using Block = std::array<BeaconRecord, kBlockSize>;

  BeaconRecord& RecordAt(std::int64_t index) {
    return (*blocks_[static_cast<std::size_t>(index / kBlockSize)])[static_cast<std::size_t>(index % kBlockSize)];
  }

  std::vector<std::unique_ptr<Block>> blocks_;
  std::int64_t count_ = 0;
};

}  // namespace qib2
