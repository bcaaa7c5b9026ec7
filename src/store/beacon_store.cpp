#include "store/beacon_store.h"

#include "beacon/decode.h"
#include "files/run_aside.h"
#include "store/huge_pages.h"

#include <chrono>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace qib2 {
namespace {

// Blocks are filled by copying bytes and released without running a destructor per frame.
static_assert(std::is_trivially_copyable_v<BeaconFrame> && std::is_trivially_destructible_v<BeaconFrame>);
static_assert(alignof(BeaconFrame) == 1 && BeaconStore::kFramesPerBlock > 0);

// The next block is warmed once the load is this far into the current one: late enough that a
// capture of a few thousand beacons never makes a second block, early enough that the warming is
// mostly done before the load gets there.
constexpr std::int64_t kWarmAt = BeaconStore::kFramesPerBlock / 4;

// Faults in every page of a block, in one call to the kernel. It only maps zeroed pages where
// none are yet and writes nothing itself, so the load may already fill records in the same block:
// a page the load reaches first is simply skipped.
void Warm(BeaconFrame* block) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  ::madvise(block, BeaconStore::kBlockBytes, MADV_POPULATE_WRITE);
#else
  (void)block;
#endif
}

}  // namespace

BeaconStore::~BeaconStore() = default;  // warming_ waits for the warming thread

void BeaconStore::StartLoad() {
  count_ = 0;
  received_ms_ = {};
  if (warming_.valid()) warming_.wait();
  blocks_.clear();
}

void BeaconStore::Add(std::int64_t, const BeaconFrame& frame) { AddBytes(frame.data()); }

void BeaconStore::AddReceived(std::int64_t, const BeaconFrame& frame, std::optional<ReceptionTime> received) {
  AddBytes(frame.data());
  if (!received) return;
  received_ms_.resize(static_cast<std::size_t>(count_), kNoTime);  // from the first dated beacon on
  received_ms_.back() = received->time_since_epoch().count();
}

void BeaconStore::SetReceived(std::int64_t n, ReceptionTime received) {
  if (n < 1 || n > count_) return;
  if (received_ms_.empty()) received_ms_.assign(static_cast<std::size_t>(count_), kNoTime);
  received_ms_[static_cast<std::size_t>(n - 1)] = received.time_since_epoch().count();
}

std::optional<ReceptionTime> BeaconStore::Received(std::int64_t n) const {
  if (n < 1 || n > static_cast<std::int64_t>(received_ms_.size())) return std::nullopt;
  const std::int64_t ms = received_ms_[static_cast<std::size_t>(n - 1)];
  if (ms == kNoTime) return std::nullopt;
  return ReceptionTime{std::chrono::milliseconds{ms}};
}

void BeaconStore::AddBytes(const std::uint8_t* frame_bytes) {
  Reach(count_);
  std::memcpy(FrameAt(count_).data(), frame_bytes, sizeof(BeaconFrame));
  if (!received_ms_.empty()) received_ms_.push_back(kNoTime);
  ++count_;
}

void BeaconStore::Swap(BeaconStore& other) {
  if (warming_.valid()) warming_.wait();
  if (other.warming_.valid()) other.warming_.wait();
  blocks_.swap(other.blocks_);
  std::swap(count_, other.count_);
  received_ms_.swap(other.received_ms_);
}

void BeaconStore::Reorder(std::span<const std::int64_t> order) {
  if (static_cast<std::int64_t>(order.size()) != count_) return;
  // Each cycle of the permutation is walked once: the frame at its start is set aside, the others
  // move up one step, and the one set aside lands where the cycle closes.
  std::vector<bool> placed(order.size());
  for (std::int64_t start = 0; start < count_; ++start) {
    if (placed[static_cast<std::size_t>(start)]) continue;
    const BeaconFrame first = FrameAt(start);
    std::int64_t at = start;
    for (;;) {
      placed[static_cast<std::size_t>(at)] = true;
      const std::int64_t from = order[static_cast<std::size_t>(at)];
      if (from == start) break;
      FrameAt(at) = FrameAt(from);
      at = from;
    }
    FrameAt(at) = first;
  }
  if (!received_ms_.empty()) {
    std::vector<std::int64_t> reordered(received_ms_.size());
    for (std::size_t i = 0; i < order.size(); ++i) reordered[i] = received_ms_[static_cast<std::size_t>(order[i])];
    received_ms_.swap(reordered);
  }
}

void BeaconStore::KeepFirst(std::int64_t count) {
  if (count >= 0 && count < count_) count_ = count;
  if (static_cast<std::int64_t>(received_ms_.size()) > count_) received_ms_.resize(static_cast<std::size_t>(count_));
}

bool BeaconStore::Record(std::int64_t n, BeaconRecord& record) const {
  const BeaconFrame* frame = Frame(n);
  if (!frame) return false;
  DecodeBeacon(*frame, record);
  return true;
}

void BeaconStore::Reach(std::int64_t index) {
  const auto block = static_cast<std::size_t>(index / kFramesPerBlock);
  const std::int64_t at = index % kFramesPerBlock;
  if (blocks_.size() == block) blocks_.emplace_back(NewBlock());
  if (at == kWarmAt && blocks_.size() == block + 1) {
    blocks_.emplace_back(NewBlock());
    // Never waited for: when the machine is too busy for the warming to keep up, the load faults
    // the rest of the pages in itself rather than stall the window.
    const bool idle = !warming_.valid() || warming_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    // With no thread to spare the load faults the block in itself as it fills it.
    if (idle) warming_ = StartAside([block = blocks_.back().get()] { Warm(block); });
  }
}

BeaconStore::Block BeaconStore::NewBlock() { return Block(static_cast<BeaconFrame*>(MapHugePages(kBlockBytes))); }

void BeaconStore::BlockRelease::operator()(BeaconFrame* block) const { UnmapHugePages(block, kBlockBytes); }

}  // namespace qib2
