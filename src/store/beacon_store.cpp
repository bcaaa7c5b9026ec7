#include "store/beacon_store.h"

#include <chrono>
#include <cstdlib>
#include <new>
#include <system_error>
#include <type_traits>

#ifdef __linux__
#include <sys/mman.h>

#include <cstdint>
#endif

namespace qib2 {
namespace {

// Blocks are released without running a destructor per record.
static_assert(std::is_trivially_destructible_v<BeaconRecord>);
static_assert(BeaconStore::kRecordsPerBlock > 0);

#ifdef __linux__
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
static_assert(BeaconStore::kBlockBytes % kHugePage == 0);
#endif

// The next block is warmed once the load is this far into the current one: late enough that a
// capture of a few thousand beacons never makes a second block, early enough that the warming is
// mostly done before the load gets there.
constexpr std::int64_t kWarmAt = BeaconStore::kRecordsPerBlock / 4;

// Faults in every page of a block, in one call to the kernel. It only maps zeroed pages where
// none are yet and writes nothing itself, so the load may already fill records in the same block:
// a page the load reaches first is simply skipped.
void Warm(BeaconRecord* block) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  ::madvise(block, BeaconStore::kBlockBytes, MADV_POPULATE_WRITE);
#else
  (void)block;
#endif
}

}  // namespace

BeaconStore::~BeaconStore() = default;  // warming_ waits for the warming thread

void BeaconStore::Reach() {
  const auto block = static_cast<std::size_t>(reached_ / kRecordsPerBlock);
  const std::int64_t at = reached_ % kRecordsPerBlock;
  if (at == 0 && blocks_.size() == block) blocks_.emplace_back(NewBlock());
  if (at == kWarmAt && blocks_.size() == block + 1) {
    blocks_.emplace_back(NewBlock());
    // Never waited for: when the machine is too busy for the warming to keep up, the load faults
    // the rest of the pages in itself rather than stall the window.
    const bool idle = !warming_.valid() || warming_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (idle) {
      try {
        warming_ = std::async(std::launch::async, Warm, blocks_.back().get());
      } catch (const std::system_error&) {
        // No thread to spare: the load faults the block in itself as it fills it.
      }
    }
  }
  ::new (&RecordAt(reached_)) BeaconRecord;
  ++reached_;
}

BeaconStore::Block BeaconStore::NewBlock() {
#ifdef __linux__
  // One huge page more than needed, then the ends cut off, leaves a block on a huge-page boundary
  // wherever the kernel placed the mapping.
  const std::size_t mapped = kBlockBytes + kHugePage;
  void* const map = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(map);
  const std::uintptr_t block = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (block > start) ::munmap(map, block - start);
  if (const std::uintptr_t end = start + mapped; end > block + kBlockBytes) {
    ::munmap(reinterpret_cast<void*>(block + kBlockBytes), end - (block + kBlockBytes));
  }
  // Only advice: without huge pages the block still works, page by page.
  ::madvise(reinterpret_cast<void*>(block), kBlockBytes, MADV_HUGEPAGE);
  return Block(reinterpret_cast<BeaconRecord*>(block));
#else
  void* const memory = std::aligned_alloc(alignof(BeaconRecord), kBlockBytes);
  if (!memory) throw std::bad_alloc();
  return Block(static_cast<BeaconRecord*>(memory));
#endif
}

void BeaconStore::BlockRelease::operator()(BeaconRecord* block) const {
#ifdef __linux__
  ::munmap(block, kBlockBytes);
#else
  std::free(block);
#endif
}

}  // namespace qib2
