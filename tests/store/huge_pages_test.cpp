#include "store/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace qib2 {
namespace {

// A vector on the allocator keeps its values as it grows from the heap onto huge pages and back,
// and its big buffers start zeroed on a huge-page boundary.
TEST(HugePagesTest, AVectorKeepsItsValuesAcrossTheHeapAndHugePages) {
  using Vector = std::vector<std::int64_t, HugePageAllocator<std::int64_t>>;
  constexpr std::size_t kBig = 3 * HugePageAllocator<std::int64_t>::kFromBytes / sizeof(std::int64_t);
  Vector values(1000);
  std::iota(values.begin(), values.end(), std::int64_t{0});
  for (std::int64_t i = 1000; i < static_cast<std::int64_t>(kBig); ++i) values.push_back(i);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % (std::uintptr_t{2} << 20), 0u);
  for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], static_cast<std::int64_t>(i));
  const Vector copy = values;
  EXPECT_EQ(copy, values);
  values.resize(10);
  values.shrink_to_fit();
  EXPECT_EQ(values, Vector({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  const std::size_t bytes = HugePageAllocator<char>::kFromBytes + 12345;
  auto* fresh = static_cast<unsigned char*>(MapHugePages(bytes));
  EXPECT_EQ(std::accumulate(fresh, fresh + bytes, 0u), 0u);
  UnmapHugePages(fresh, bytes);
}

}  // namespace
}  // namespace qib2
