#include "beacon/time_conv.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace qib2 {
namespace {

using std::chrono::days;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

constexpr sys_seconds kFirstSecond{sys_days{std::chrono::year{100} / 1 / 1}};
constexpr sys_seconds kLastSecond{sys_days{std::chrono::year{10000} / 1 / 1} - seconds{1}};

}  // namespace

std::optional<CivilDateTime> UnixToDate(double count) {
  if (std::isnan(count)) return std::nullopt;
  const double whole = std::nearbyint(count);
  if (whole < static_cast<double>(kFirstSecond.time_since_epoch().count()) ||
      whole > static_cast<double>(kLastSecond.time_since_epoch().count())) {
    return std::nullopt;
  }
  const sys_seconds t{seconds{static_cast<std::int64_t>(whole)}};
  const sys_days day = std::chrono::floor<days>(t);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{t - day};
  return CivilDateTime{static_cast<int>(date.year()),
                       static_cast<int>(static_cast<unsigned>(date.month())),
                       static_cast<int>(static_cast<unsigned>(date.day())),
                       static_cast<int>(time.hours().count()),
                       static_cast<int>(time.minutes().count()),
                       static_cast<int>(time.seconds().count()),
                       static_cast<int>(std::chrono::weekday{day}.iso_encoding())};
}

std::string SecondsToDayTime(std::int32_t seconds) {
  const double s = seconds;
  const double days = std::floor(s / 86400);
  const double rest = s - days * 86400;
  const double hours = std::floor(rest / 3600);
  const double minutes = std::floor((rest - hours * 3600) / 60);
  const auto secs = static_cast<std::int32_t>(rest - hours * 3600 - minutes * 60);
  char text[32];
  std::snprintf(text, sizeof text, "%.0fd %02d:%02d:%02d", days, static_cast<int>(hours), static_cast<int>(minutes), secs);
  return text;
}

}  // namespace qib2
