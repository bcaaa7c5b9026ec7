#pragma once
// The beacons of the most recent load, in file order, numbered from 1, kept as their frame bytes
// (245 a beacon). A record is decoded from them whenever it is shown, charted or reported, so
// every text comes from the very bytes received and a million beacons take 245 MB.
//
// The store grows with the load and never moves a beacon once written (it grows in blocks), so a
// window handler that runs while a load yields always sees whole beacons. Fresh memory is not
// free: the kernel clears every page, and on some machines (virtual ones above all) the first
// touch of each 4 KB page costs more than the beacon on it. So blocks are large, on huge-page
// boundaries, offered to the kernel as huge pages, and the block after the one being filled is
// faulted in on a thread of its own while the load goes on.
//
// Which thread owns the store: the one that made it (the window's, or the batch run's) alone
// adds, reads, reorders and swaps; nothing in it locks. Work done aside (RunAside, the archive's
// sort) takes the beacons out with Swap first and hands them back when done, so the owner never
// sees a store another thread is changing. The warming thread touches only fresh memory no beacon
// is in yet, and every change of blocks waits for it first.

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "beacon/beacon_frame.h"
#include "beacon/beacon_record.h"
#include "beacon/beacon_sink.h"

namespace qib2 {

class BeaconStore final : public BeaconSink {
 public:
  BeaconStore() = default;
  ~BeaconStore() override;
  BeaconStore(const BeaconStore&) = delete;
  BeaconStore& operator=(const BeaconStore&) = delete;

  std::int64_t BeaconCount() const { return count_; }

  // A new load: the count goes back to 0 and the memory of the last load is given back.
  void StartLoad();
  // Trades beacons with `other`: a window keeps the last capture aside while a new one opens.
  void Swap(BeaconStore& other);

  // Keeps beacon count + 1. The count is raised only once its bytes are in place.
  void Add(std::int64_t number, const BeaconFrame& frame) override;
  // The same with its reception time, where the capture gave one.
  void AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) override;
  // The same from frame bytes wherever they lie (a database row), copied once.
  void AddBytes(const std::uint8_t* frame_bytes);

  // Puts the beacons in a new order: beacon i + 1 becomes the one that was beacon order[i] + 1.
  // `order` is a permutation of 0..count-1. Done in place, so a store of millions of beacons
  // needs no second copy.
  void Reorder(std::span<const std::int64_t> order);
  // Keeps the first `count` beacons only: with Reorder, takes beacons out of a store.
  void KeepFirst(std::int64_t count);

  // Beacon n (1-based) of this load, or nullptr beyond the count.
  const BeaconFrame* Frame(std::int64_t n) const {
    if (n < 1 || n > count_) return nullptr;
    return &FrameAt(n - 1);
  }
  // When beacon n was received, where a timestamp frame before it said so.
  std::optional<ReceptionTime> Received(std::int64_t n) const;
  // Beacon n (1..count) was received at `received`: an archive gives its times after its beacons.
  void SetReceived(std::int64_t n, ReceptionTime received);
  // No beacon has a reception time any more.
  void ForgetReceived() { received_ms_ = {}; }
  // Some beacon of the load has a reception time.
  bool HasReceptionTimes() const { return !received_ms_.empty(); }

  // Beacon n decoded; false (and the record untouched) beyond the count.
  bool Record(std::int64_t n, BeaconRecord& record) const;

  // A multiple of the 2 MB huge page.
  static constexpr std::size_t kBlockBytes = std::size_t{16} << 20;
  static constexpr std::int64_t kFramesPerBlock = kBlockBytes / sizeof(BeaconFrame);

 private:
  struct BlockRelease {
    void operator()(BeaconFrame* block) const;
  };
  using Block = std::unique_ptr<BeaconFrame, BlockRelease>;

  // Memory for kFramesPerBlock frames; throws std::bad_alloc.
  static Block NewBlock();
  // Makes sure the block of frame `index` exists, and starts warming the one after it.
  void Reach(std::int64_t index);

  const BeaconFrame& FrameAt(std::int64_t index) const {
    return blocks_[static_cast<std::size_t>(index / kFramesPerBlock)].get()[index % kFramesPerBlock];
  }
  BeaconFrame& FrameAt(std::int64_t index) {
    return blocks_[static_cast<std::size_t>(index / kFramesPerBlock)].get()[index % kFramesPerBlock];
  }

  std::vector<Block> blocks_;
  std::int64_t count_ = 0;
  // Milliseconds since 1970 of each beacon, kNoTime where none is known; empty until the first
  // beacon with a time arrives, so a capture without timestamp frames costs nothing more.
  static constexpr std::int64_t kNoTime = INT64_MIN;
  std::vector<std::int64_t> received_ms_;
  // Faults in the newest block while the one before it fills. Last, so that it is waited for
  // before any block goes.
  std::future<void> warming_;
};

}  // namespace qib2
