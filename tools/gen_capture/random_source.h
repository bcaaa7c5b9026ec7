#pragma once

#include <array>
#include <cstdint>

namespace qib2::gen {

// xoshiro256** seeded through splitmix64, with our own mapping to ranges:
// the standard distributions are free to differ between standard libraries,
// and a capture must come out byte for byte the same everywhere.
class RandomSource {
 public:
  // Different streams of one seed are independent, so the telemetry of a
  // capture does not change when only the traffic mix around it does.
  RandomSource(std::uint64_t seed, std::uint64_t stream);

  std::uint64_t Next();
  // Uniform over [low, high], both ends included.
  std::int64_t Between(std::int64_t low, std::int64_t high);
  // Uniform over [0, 1).
  double Unit();
  bool Chance(double probability);
  // Mean 0, standard deviation 1, bounded to about +-3.46: the sum of four
  // uniforms is close enough to a bell for sensor noise and needs no log().
  double Bell();

 private:
  std::array<std::uint64_t, 4> state_{};
};

}  // namespace qib2::gen
