#pragma once
// The inside of the "0.00" formatter, open to the exactness checks and the sweep benchmark.

#include <cstdint>
#include <string>
#include <string_view>

namespace qib2::detail {

// The rule spelled out with std::to_chars and decimal digits: the reference the fast path is
// held to, and its fallback near rounding ties.
std::string Fixed2Reference(double value, std::string_view decimal_separator);

// How the hundredths of a magnitude were settled.
enum class Fixed2Path : std::uint8_t { kFast, kNearTie, kExact };
struct Fixed2Cents {
  Fixed2Path path;
  std::uint64_t cents;  // the rounded magnitude times 100; unused on the exact path
};
// `magnitude` is a finite value >= 0; anything else takes the exact path.
Fixed2Cents RoundToCents(double magnitude);

}  // namespace qib2::detail
