#include "ui/chart/chart_sequence.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include "beacon/decode.h"

namespace qib2::ui {

void ChartSequence::Build(const BeaconStore& store, std::int64_t count, ChartXAxis axis) {
  axis_ = axis;
  count_ = std::max<std::int64_t>(0, std::min(count, store.BeaconCount()));
  times_.clear();
  order_.clear();
  if (axis_ == ChartXAxis::kBeaconNumber) return;

  if (axis_ == ChartXAxis::kFcpuTime) {
    times_.resize(static_cast<std::size_t>(count_));
    for (std::int64_t n = 1; n <= count_; ++n) times_[static_cast<std::size_t>(n - 1)] = DecodeFcpuTime(*store.Frame(n));
    if (std::is_sorted(times_.begin(), times_.end())) return;
    order_.resize(times_.size());
    std::iota(order_.begin(), order_.end(), 0u);
  } else {
    if (!store.HasReceptionTimes()) return;
    times_.reserve(static_cast<std::size_t>(count_));
    order_.reserve(static_cast<std::size_t>(count_));
    for (std::int64_t n = 1; n <= count_; ++n) {
      const std::optional<ReceptionTime> received = store.Received(n);
      if (!received) continue;
      // A time past 2038 no receiver gave: left out as no time at all, never wrapped around.
      const std::int64_t seconds = std::chrono::floor<std::chrono::seconds>(*received).time_since_epoch().count();
      if (seconds > std::numeric_limits<std::int32_t>::max()) continue;
      times_.push_back(static_cast<std::int32_t>(seconds));
      order_.push_back(static_cast<std::uint32_t>(n - 1));
    }
    if (times_.size() == static_cast<std::size_t>(count_) && std::is_sorted(times_.begin(), times_.end())) {
      order_.clear();
      return;
    }
  }

  // Beacons of one second keep their load order. `order_` maps positions to beacons, `times_`
  // holds the time of each; both are put in time order together.
  const decltype(order_) beacons = order_;
  std::iota(order_.begin(), order_.end(), 0u);
  std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) { return times_[a] < times_[b]; });
  decltype(times_) sorted(times_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) {
    sorted[i] = times_[order_[i]];
    order_[i] = beacons[order_[i]];
  }
  times_ = std::move(sorted);
}

std::int64_t ChartSequence::FirstAtOrAfter(double x) const {
  if (axis_ == ChartXAxis::kBeaconNumber) {
    if (!(x > 1)) return 0;
    return std::min<std::int64_t>(count_, static_cast<std::int64_t>(std::ceil(std::min(x, 9e18))) - 1);
  }
  return std::lower_bound(times_.begin(), times_.end(), x, [](std::int32_t t, double v) { return static_cast<double>(t) < v; }) -
         times_.begin();
}

std::int64_t ChartSequence::LastAtOrBefore(double x) const {
  if (axis_ == ChartXAxis::kBeaconNumber) {
    if (!(x >= 1)) return -1;
    return std::min<std::int64_t>(count_, static_cast<std::int64_t>(std::floor(std::min(x, 9e18)))) - 1;
  }
  return std::upper_bound(times_.begin(), times_.end(), x, [](double v, std::int32_t t) { return v < static_cast<double>(t); }) -
         times_.begin() - 1;
}

}  // namespace qib2::ui
