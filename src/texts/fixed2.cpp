#include "texts/fixed2.h"

#include "texts/detail/fixed2_detail.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace qib2 {
using detail::Fixed2Cents;
using detail::Fixed2Path;
using detail::Fixed2Reference;

namespace {

// Dekker's exact product below needs every operation rounded to double, not to a wider format.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round to double");

// Why the integer path writes what the reference writes, for a magnitude v < kFastLimit.
//
// Let E = floor(log10 v) and D the decimal of v with 15 significant digits. The reference writes
// round-half-up(100 D) cents. D lies within 0.5e-14 v of v, and r = fl(100 v) within 2^-53 of
// 100 v relative, so |r - 100 D| < 0.62e-14 r. When the half-integer nearest to r is farther
// from r than 1e-14 r, none lies between r and 100 D and both round to the same whole cents.
// r < 1e13 < 2^53, so its whole and fractional parts are exact.
//
// Otherwise r is near a half-integer t = m + 0.5. 100 D has its last digit at 10^(E-12) cents,
// which divides 0.5 for E <= 10, so t is one of the values 100 D can take: 100 D = t exactly when
// |100 v - t| < h = 0.5 * 10^(E-12); then the decimal is the tie and rounds away from zero to
// m + 1. Beyond h the side of t decides. The distance is never exactly h: 100 v - t is a binary
// fraction and h is not. 100 v is taken exactly as r + r_err (Dekker's product) and r - t is
// exact (Sterbenz); the one rounding left in the sum and in h is far inside the 1e-9 margin,
// and a value inside the margin goes to the reference. 100 v and t lie within 1.1e-14 r + 1e-15
// of each other, under 0.2 cents below 1e13 cents, while every power of ten from 0.1 cents up
// lies at least 0.4 cents from a half-integer: E taken from v is E of the tie too. Below 0.001
// the fraction of r is under 0.1, so such values never get here.
constexpr double kFastLimit = 1e11;
constexpr double kTieWindow = 1e-14;
constexpr double kTieFloor = 1e-15;  // covers the rounding of |frac - 0.5| itself
constexpr double kMargin = 1e-9;

// h = 0.5 * 10^(E-12) cents for E = -3 .. 10.
constexpr double kHalfDigitCents[] = {0.5e-15, 0.5e-14, 0.5e-13, 0.5e-12, 0.5e-11, 0.5e-10, 0.5e-9,
                                      0.5e-8,  0.5e-7,  0.5e-6,  0.5e-5,  0.5e-4,  0.5e-3,  0.5e-2};
// Lower bounds of E = -2 .. 10. The inexact 0.01 and 0.1 lie far from every tie.
constexpr double kDecadeStarts[] = {1e-2, 1e-1, 1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

std::string detail::Fixed2Reference(double value, std::string_view decimal_separator) {
  if (!std::isfinite(value)) return {};
  // The value as a decimal of 15 significant digits: d.dddddddddddddde±x.
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
  const char* p = sci;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[15];
  digits[0] = *p++;
  ++p;  // '.'
  std::memcpy(digits + 1, p, 14);
  p += 14 + 1;  // 'e'
  int exponent = 0;
  std::from_chars(p[0] == '+' ? p + 1 : p, res.ptr, exponent);

  // Keep the digits down to the hundredths; the next digit rounds half away from zero.
  const int kept = exponent + 3;  // digits of the 15 that stand before the third decimal
  std::string whole;              // the result times 100, as decimal digits
  if (kept <= 0) {
    whole.assign(1, (kept == 0 && digits[0] >= '5') ? '1' : '0');
  } else if (kept >= 15) {
    whole.assign(digits, 15);
    whole.append(static_cast<std::size_t>(kept - 15), '0');
  } else {
    whole.assign(digits, static_cast<std::size_t>(kept));
    if (digits[kept] >= '5') {
      std::size_t i = whole.size();
      while (i > 0 && whole[i - 1] == '9') whole[--i] = '0';
      if (i == 0)
        whole.insert(whole.begin(), '1');
      else
        ++whole[i - 1];
    }
  }
  if (whole.size() < 3) whole.insert(0, 3 - whole.size(), '0');
  std::string out;
  if (negative && whole.find_first_not_of('0') != std::string::npos) out += '-';
  out.append(whole, 0, whole.size() - 2);
  out += decimal_separator;
  out.append(whole, whole.size() - 2, 2);
  return out;
}

namespace {

// The near-tie and exact paths, kept out of line so that the common path stays small.
[[gnu::noinline]] Fixed2Cents RoundNearTie(double magnitude, double r, std::int64_t whole) {
  const auto cents = static_cast<std::uint64_t>(whole);
  int decade = 0;  // E + 3
  while (decade < static_cast<int>(std::size(kDecadeStarts)) && magnitude >= kDecadeStarts[decade]) ++decade;
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double spread = kSplitter * magnitude;
  const double high = spread - (spread - magnitude);
  const double low = magnitude - high;
  const double r_err = (high * 100 - r) + low * 100;  // 100 has 7 bits: every product is exact
  const double distance = (r - (static_cast<double>(whole) + 0.5)) + r_err;
  const double h = kHalfDigitCents[decade];
  if (std::fabs(distance) < h * (1 - kMargin)) return {Fixed2Path::kNearTie, cents + 1};
  if (std::fabs(distance) > h * (1 + kMargin)) return {Fixed2Path::kNearTie, cents + (distance > 0 ? 1 : 0)};
  return {Fixed2Path::kExact, 0};
}

inline Fixed2Cents Round(double magnitude) {
  if (magnitude < kFastLimit) {
    const double r = magnitude * 100;
    const auto whole = static_cast<std::int64_t>(r);
    const double frac = r - static_cast<double>(whole);
    if (std::fabs(frac - 0.5) > r * kTieWindow + kTieFloor) {
      return {Fixed2Path::kFast, static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0)};
    }
    return RoundNearTie(magnitude, r, whole);
  }
  return {Fixed2Path::kExact, 0};
}

[[gnu::noinline]] char* WriteExact(char* out, double value, std::string_view decimal_separator) {
  const std::string text = Fixed2Reference(value, decimal_separator);
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

inline char* WriteSeparator(char* out, std::string_view decimal_separator) {
  if (decimal_separator.size() == 1) {
    *out = decimal_separator[0];
    return out + 1;
  }
  std::memcpy(out, decimal_separator.data(), decimal_separator.size());
  return out + decimal_separator.size();
}

// Whole numbers below 10^4 cover nearly every channel: their digits come from the pair table. A
// branch on the length measured faster than writing four digits and keeping the last ones.
inline char* WriteWhole(char* out, std::uint64_t whole) {
  if (whole < 10) {
    *out = static_cast<char>('0' + whole);
    return out + 1;
  }
  if (whole < 100) {
    std::memcpy(out, kDigitPairs + 2 * whole, 2);
    return out + 2;
  }
  if (whole < 10000) {
    const std::uint64_t high = whole / 100;
    if (high < 10) {
      *out++ = static_cast<char>('0' + high);
    } else {
      std::memcpy(out, kDigitPairs + 2 * high, 2);
      out += 2;
    }
    std::memcpy(out, kDigitPairs + 2 * (whole % 100), 2);
    return out + 2;
  }
  return std::to_chars(out, out + 20, whole).ptr;
}

inline char* Write(char* out, double value, std::string_view decimal_separator) {
  if (!std::isfinite(value)) return out;
  const Fixed2Cents rounded = Round(std::fabs(value));
  if (rounded.path == Fixed2Path::kExact) return WriteExact(out, value, decimal_separator);
  if (value < 0 && rounded.cents != 0) *out++ = '-';
  out = WriteWhole(out, rounded.cents / 100);
  out = WriteSeparator(out, decimal_separator);
  std::memcpy(out, kDigitPairs + 2 * (rounded.cents % 100), 2);
  return out + 2;
}

}  // namespace

Fixed2Cents detail::RoundToCents(double magnitude) { return Round(magnitude); }

char* WriteFixed2(char* out, double value, std::string_view decimal_separator) { return Write(out, value, decimal_separator); }

char* WriteFixed2Fields(char* out, std::span<const double> values, std::string_view decimal_separator, char field_end) {
  for (const double value : values) {
    out = Write(out, value, decimal_separator);
    *out++ = field_end;
  }
  return out;
}

}  // namespace qib2
