#pragma once
// Memory of many megabytes backed by transparent huge pages where the kernel has them. Every page
// of fresh memory is zeroed by the kernel when first touched, and on small pages that costs
// several times more than on 2 MB ones: it is most of the time a window spends on a long load's
// store and on a chart's values of millions of beacons.

#include <cstddef>
#include <memory>
#include <new>

namespace qib2 {

// At least `bytes` of zeroed memory on a huge-page boundary; throws std::bad_alloc.
void* MapHugePages(std::size_t bytes);
void UnmapHugePages(void* memory, std::size_t bytes);

// A vector's allocator that takes huge pages from a few megabytes on, and the heap below that.
template <typename T>
struct HugePageAllocator {
  using value_type = T;
  static constexpr std::size_t kFromBytes = std::size_t{4} << 20;

  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) {}  // NOLINT: rebinding is implicit by design

  T* allocate(std::size_t n) {
    if (n * sizeof(T) < kFromBytes) return std::allocator<T>{}.allocate(n);
    return static_cast<T*>(MapHugePages(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < kFromBytes) {
      std::allocator<T>{}.deallocate(p, n);
    } else {
      UnmapHugePages(p, n * sizeof(T));
    }
  }
  template <typename U>
  bool operator==(const HugePageAllocator<U>&) const {
    return true;
  }
};

}  // namespace qib2
