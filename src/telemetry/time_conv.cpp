#include "telemetry/time_conv.h"

#include <cmath>
#include <cstdio>

namespace qib2 {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (the era-based civil calendar algorithm).
constexpr std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr double kFirstSecond = static_cast<double>(DaysFromCivil(100, 1, 1) * kSecondsPerDay);
constexpr double kLastSecond = static_cast<double>(DaysFromCivil(10000, 1, 1) * kSecondsPerDay - 1);

}  // namespace

std::optional<CivilDateTime> UnixToDate(double seconds) {
  if (std::isnan(seconds)) return std::nullopt;
  const double whole = std::nearbyint(seconds);
  if (whole < kFirstSecond || whole > kLastSecond) return std::nullopt;
  const auto count = static_cast<std::int64_t>(whole);
  std::int64_t days = count / kSecondsPerDay;
  std::int64_t rest = count % kSecondsPerDay;
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  CivilDateTime t;
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest % 3600 / 60);
  t.second = static_cast<int>(rest % 60);
  t.day_of_week = static_cast<int>(((days % 7) + 7 + 3) % 7) + 1;

  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
  return t;
}

std::string SecondsToDayTime(std::int32_t seconds) {
  const double s = seconds;
  const double days = std::floor(s / 86400);
  const double rest = s - days * 86400;
  const double hours = std::floor(rest / 3600);
  const double minutes = std::floor((rest - hours * 3600) / 60);
  const auto secs = static_cast<std::int32_t>(rest - hours * 3600 - minutes * 60);
  char text[32];
  std::snprintf(text, sizeof text, "%.0fd %02d:%02d:%02d", days, static_cast<int>(hours),
                static_cast<int>(minutes), secs);
  return text;
}

}  // namespace qib2
