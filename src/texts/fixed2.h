#pragma once
// Number texts by the pattern "0.00": the value's decimal of 15 significant digits rounded half
// away from zero to hundredths, the given decimal separator, a leading "-" unless every digit is
// 0, no grouping. A NaN or an infinity gives no text.
//
// WriteFixed2 writes the bytes from integer arithmetic on the double and falls back to the plain
// decimal rule (detail/fixed2_detail.h) only when the value lies so close to a rounding tie that
// the arithmetic cannot settle it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qib2 {

// Bytes WriteFixed2 may write besides the separator: the sign, the 309 integer digits of the
// largest double and two decimals.
inline constexpr std::size_t kFixed2MaxDigits = 1 + 309 + 2;

// Writes the text at `out`, which has room for kFixed2MaxDigits + the separator, and returns its end.
char* WriteFixed2(char* out, double value, std::string_view decimal_separator);

// Every value followed by `field_end`, as a line of fields; room for each as WriteFixed2 needs.
char* WriteFixed2Fields(char* out, std::span<const double> values, std::string_view decimal_separator, char field_end);

}  // namespace qib2
