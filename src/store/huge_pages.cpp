#include "store/huge_pages.h"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace qib2 {
namespace {

#ifdef __linux__
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
#endif

}  // namespace

void* MapHugePages(std::size_t bytes) {
#ifdef __linux__
  const std::size_t size = Rounded(bytes);
  // One huge page more than needed, then the ends cut off, leaves the memory on a huge-page
  // boundary wherever the kernel placed the mapping.
  const std::size_t mapped = size + kHugePage;
  void* const map = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(map);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) ::munmap(map, aligned - start);
  if (const std::uintptr_t end = start + mapped; end > aligned + size) {
    ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  }
  // Only advice: without huge pages the memory still works, page by page.
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
#else
  void* const memory = std::calloc(1, bytes);
  if (!memory) throw std::bad_alloc();
  return memory;
#endif
}

void UnmapHugePages(void* memory, std::size_t bytes) {
#ifdef __linux__
  ::munmap(memory, Rounded(bytes));
#else
  (void)bytes;
  std::free(memory);
#endif
}

}  // namespace qib2
