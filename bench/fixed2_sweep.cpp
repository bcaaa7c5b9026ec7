// qib2-fixed2-sweep [MILLIONS]: compares the fast "0.00" texts with the reference over MILLIONS
// (default 10) of doubles from each family below and prints how each family's values were
// settled. Exits 1 at the first family with a difference.

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "beacon/channel_table.h"
#include "texts/detail/fixed2_detail.h"
#include "texts/fixed2.h"

namespace {

std::mt19937_64 rng(20240611);

std::int64_t Uniform(std::int64_t low, std::int64_t high) { return std::uniform_int_distribution<std::int64_t>(low, high)(rng); }

double Parse(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// A decimal with `digits` significant digits whose last digit is 5, scaled to about 10^exponent.
double DecimalEndingInFive(int digits, int exponent) {
  std::string mantissa = std::to_string(Uniform(1, 9));
  for (int i = 2; i < digits; ++i) mantissa += static_cast<char>('0' + Uniform(0, 9));
  mantissa += '5';
  return Parse(mantissa + "e" + std::to_string(exponent - digits + 1));
}

// Each family draws one value per call.
struct Family {
  const char* name;
  std::function<double()> draw;
};

const Family kFamilies[] = {
    {"channel formulas on random raw fields",
     [] {
       const qib2::Channel& channel = qib2::ChannelAt(static_cast<int>(Uniform(qib2::kFirstValueChannel, qib2::kChannelCount)));
       const double raw = channel.field.kind == qib2::FieldKind::kFloat32
                              ? static_cast<double>(static_cast<float>(Uniform(-200000, 200000)) / 1000.0F)
                              : static_cast<double>(Uniform(-70000, 70000));
       return channel.formula(raw);
     }},
    {"x.xx5 ties and their neighbours",
     [] {
       const double tie = (static_cast<double>(Uniform(0, 100000000000LL)) + 0.5) / 100 / std::pow(10.0, Uniform(0, 10));
       double v = tie;
       for (std::int64_t steps = Uniform(-3, 3); steps != 0; steps += steps > 0 ? -1 : 1) {
         v = std::nextafter(v, steps > 0 ? INFINITY : 0.0);
       }
       return v;
     }},
    {"15-digit decimals ending in 5",
     [] { return DecimalEndingInFive(static_cast<int>(Uniform(3, 15)), static_cast<int>(Uniform(-3, 12))); }},
    {"16- and 17-digit decimals ending in 5 (the 15-digit rounding itself ties)",
     [] {
       const double v = DecimalEndingInFive(static_cast<int>(Uniform(16, 17)), static_cast<int>(Uniform(-3, 12)));
       return Uniform(0, 1) ? v : std::nextafter(v, Uniform(0, 1) ? INFINITY : 0.0);
     }},
    {"x.xx5 ties shifted by half a unit of the 15th digit (the boundary of the tie)",
     [] {
       // t = m + 0.005 with E + 1 integer digits, padded to 15 digits, then a 16th digit 5:
       // m.xx5000...0005 or m.xx4999...9995, exactly between two 15-digit decimals.
       const int exponent = static_cast<int>(Uniform(-3, 10));
       const int decimals = 14 - exponent;  // digits after the point in a 15-digit decimal
       std::string cents = std::to_string(Uniform(0, 99));
       if (cents.size() < 2) cents.insert(0, 1, '0');
       const std::string whole =
           exponent < 0 ? "0"
                        : std::to_string(Uniform(exponent == 0 ? 1 : static_cast<std::int64_t>(std::pow(10.0, exponent)),
                                                 static_cast<std::int64_t>(std::pow(10.0, exponent + 1)) - 1));
       std::string text;
       if (Uniform(0, 1)) {
         text = whole + "." + cents + "5" + std::string(static_cast<std::size_t>(decimals - 3), '0') + "5";
       } else {
         text = whole + "." + cents + "4" + std::string(static_cast<std::size_t>(decimals - 3), '9') + "5";
       }
       if (exponent < 0)
         text = "0.00" + std::string(static_cast<std::size_t>(-exponent - 1), '0') + "5" +
                std::string(static_cast<std::size_t>(13), Uniform(0, 1) ? '0' : '9') + "5";
       double v = Parse(text);
       for (std::int64_t steps = Uniform(-2, 2); steps != 0; steps += steps > 0 ? -1 : 1) {
         v = std::nextafter(v, steps > 0 ? INFINITY : 0.0);
       }
       return v;
     }},
    {"random bit patterns from 1e-5 to 1e14",
     [] {
       for (;;) {
         const double v = std::bit_cast<double>(static_cast<std::uint64_t>(Uniform(0, INT64_MAX)));
         if (std::fabs(v) >= 1e-5 && std::fabs(v) < 1e14) return v;
       }
     }},
    {"powers of ten and their neighbours",
     [] {
       const double p = std::pow(10.0, Uniform(-4, 15)) * (Uniform(0, 1) ? 1 : 9.995);
       return std::nextafter(p, Uniform(0, 1) ? INFINITY : 0.0);
     }},
};

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t millions = argc > 1 ? std::atoll(argv[1]) : 10;
  char fast[512];
  for (const Family& family : kFamilies) {
    std::int64_t paths[3] = {0, 0, 0};
    std::int64_t no_value = 0;
    for (std::int64_t i = 0; i < millions * 1000000; ++i) {
      const double v = (i & 1) ? -family.draw() : family.draw();
      const std::string reference = qib2::detail::Fixed2Reference(v, ".");
      const std::string written(fast, qib2::WriteFixed2(fast, v, "."));
      if (written != reference) {
        std::printf("DIFFERENT for %.17g: fast %s, reference %s\n", v, written.c_str(), reference.c_str());
        return 1;
      }
      if (std::isnan(v)) {
        ++no_value;
      } else {
        ++paths[static_cast<int>(qib2::detail::RoundToCents(std::fabs(v)).path)];
      }
    }
    std::printf("%s\n  %lld M same: fast %lld, near a tie %lld, exact %lld, no value %lld\n", family.name,
                static_cast<long long>(millions), static_cast<long long>(paths[0]), static_cast<long long>(paths[1]),
                static_cast<long long>(paths[2]), static_cast<long long>(no_value));
  }
  return 0;
}
