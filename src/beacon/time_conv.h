#pragma once
// The two spacecraft clocks as the user reads them: the FCPU clock counts seconds from
// 1970-01-01 00:00:00 (no time zone, no daylight saving), the PTB clock is days and a time of day.

#include <cstdint>
#include <optional>
#include <string>

namespace qib2 {

struct CivilDateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int day_of_week = 4;  // 1 = Monday .. 7 = Sunday; 1970-01-01 was a Thursday
};

// 1970-01-01 00:00:00 plus `seconds` (rounded to whole seconds, half to even). No value when the
// result lies outside the years 100..9999 or the count is not a number. Every 32-bit count works.
std::optional<CivilDateTime> UnixToDate(double seconds);

// "<days>d hh:mm:ss" with the days rounded toward minus infinity: -1 gives "-1d 23:59:59".
std::string SecondsToDayTime(std::int32_t seconds);

}  // namespace qib2
