#pragma once
// The order in which the chart walks the beacons and where each one stands on the x axis: by
// beacon number, by FCPU date-time, or by the time the station received it. On a time axis the
// beacons are walked in time order, so that the x values never decrease and a visible range is
// one stretch of positions; a capture whose clock went back (a reset) is sorted once when the
// axis is built. The reception-time axis leaves out every beacon the capture gave no time.

#include <cstdint>
#include <vector>

#include "store/beacon_store.h"
#include "store/huge_pages.h"

namespace qib2::ui {

enum class ChartXAxis : std::uint8_t { kBeaconNumber, kFcpuTime, kReceptionTime };

class ChartSequence {
 public:
  // Beacons 1..count of `store`; the FCPU time axis reads every beacon's clock, the reception
  // time axis the store's reception times, to the second.
  void Build(const BeaconStore& store, std::int64_t count, ChartXAxis axis);

  ChartXAxis Axis() const { return axis_; }
  // Positions: the beacons on the axis.
  std::int64_t Size() const { return axis_ == ChartXAxis::kBeaconNumber ? count_ : static_cast<std::int64_t>(times_.size()); }
  // Beacons of 1..count that have no place on the axis (no reception time).
  std::int64_t LeftOut() const { return count_ - Size(); }
  // Position i = 0..Size()-1: its beacon (1-based) and its x value.
  std::int64_t BeaconAt(std::int64_t i) const {
    return order_.empty() ? i + 1 : static_cast<std::int64_t>(order_[static_cast<std::size_t>(i)]) + 1;
  }
  double XAt(std::int64_t i) const {
    return axis_ == ChartXAxis::kBeaconNumber ? static_cast<double>(i + 1)
                                              : static_cast<double>(times_[static_cast<std::size_t>(i)]);
  }

  // Positions and beacons agree: position i is beacon i + 1.
  bool InBeaconOrder() const { return order_.empty(); }
  // The time at each position, on a time axis.
  const std::int32_t* Times() const { return times_.data(); }
  // The beacon index (0-based) at each position, unless InBeaconOrder.
  const std::uint32_t* Order() const { return order_.data(); }

  // The first position whose x is at least `x` (Size() when none), and the last whose x is at
  // most `x` (-1 when none).
  std::int64_t FirstAtOrAfter(double x) const;
  std::int64_t LastAtOrBefore(double x) const;

 private:
  ChartXAxis axis_ = ChartXAxis::kBeaconNumber;
  std::int64_t count_ = 0;
  // Seconds since 1970 at each position, time axes only: the FCPU clock or the reception time.
  std::vector<std::int32_t, HugePageAllocator<std::int32_t>> times_;
  // The beacon index (0-based) at each position; empty while positions and beacons agree.
  std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> order_;
};

}  // namespace qib2::ui
