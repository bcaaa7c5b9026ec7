#include "store/limit_scan.h"

#include <algorithm>
#include <iterator>

#include "store/parallel_for.h"

namespace qib2 {
namespace {

// Below this many beacons a thread costs more than the part it would take.
constexpr std::int64_t kBeaconsWorthAThread = 20'000;

}  // namespace

std::vector<LimitViolation> ScanLimits(const BeaconStore& store, const LimitsTable& limits) {
  const std::int64_t count = store.BeaconCount();
  const std::size_t min_part = count < kBeaconsWorthAThread ? limits.size() : 1;
  // Parts are written by one thread each; their channel groups follow each other, so the
  // concatenation is in channel order.
  std::vector<std::vector<LimitViolation>> parts(std::max<std::size_t>(1, limits.size()));
  ParallelFor(0, limits.size(), min_part, [&](std::size_t from, std::size_t to) {
    LimitSummary summary(
        LimitsTable(limits.begin() + static_cast<std::ptrdiff_t>(from), limits.begin() + static_cast<std::ptrdiff_t>(to)));
    for (std::int64_t n = 1; n <= count; ++n) summary.Add(n, *store.Frame(n));
    parts[from] = summary.Violations();
  });
  std::vector<LimitViolation> all;
  for (std::vector<LimitViolation>& part : parts) std::move(part.begin(), part.end(), std::back_inserter(all));
  return all;
}

}  // namespace qib2
