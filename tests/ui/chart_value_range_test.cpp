// The y axis's range around the visible values and the channel's thresholds: a threshold near
// the values is taken in, one far beyond them is not, and equal values keep room around them.

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

#include "ui/chart/chart_value_range.h"

namespace qib2::uitest {
namespace {

ui::ValueStatistics Values(std::initializer_list<double> values) {
  ui::ValueStatistics stats;
  for (const double v : values) stats.Add(v);
  return stats;
}

ChannelLimits Thresholds(std::optional<double> red_low, std::optional<double> yellow_low, std::optional<double> yellow_high,
                         std::optional<double> red_high) {
  ChannelLimits limits;
  limits.channel = 113;
  limits.red_low = red_low;
  limits.yellow_low = yellow_low;
  limits.yellow_high = yellow_high;
  limits.red_high = red_high;
  return limits;
}

TEST(ChartValueRangeTest, NearThresholdsAreTakenInFarOnesLeftOut) {
  const std::nullopt_t none = std::nullopt;
  struct Case {
    const char* name;
    ui::ValueStatistics stats;
    std::optional<ChannelLimits> limits;
    double low;
    double high;
  };
  const Case cases[] = {
      {"no values, limits or not", Values({}), Thresholds(-1, 0, 1, 2), 0, 1},
      {"values alone, a twentieth of their span around them", Values({0, 10}), std::nullopt, -0.5, 10.5},
      {"thresholds within the values change nothing", Values({0, 10}), Thresholds(1, 2, 8, 9), -0.5, 10.5},
      {"a fifth of the span beyond is near", Values({0, 10}), Thresholds(none, none, none, 12), -0.6, 12.6},
      {"further is far", Values({0, 10}), Thresholds(-2.5, none, none, 12.5), -0.5, 10.5},
      {"near on one side, far on the other", Values({0, 10}), Thresholds(-40, -1, 11, 85), -1.6, 11.6},
      // A rail that holds its voltage: the room around it reaches its yellow and red thresholds.
      {"equal values reach as far as their room", Values({3.3, 3.3}), Thresholds(2.97, 3.135, 3.465, 3.63), 2.937, 3.663},
      {"equal values leave a far threshold out", Values({25, 25}), Thresholds(-40, none, none, 85), 23.75, 26.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [low, high] = ui::ValueAxisRange(c.stats, c.limits ? &*c.limits : nullptr);
    EXPECT_NEAR(low, c.low, 1e-9);
    EXPECT_NEAR(high, c.high, 1e-9);
  }
}

}  // namespace
}  // namespace qib2::uitest
