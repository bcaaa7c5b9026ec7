#include "gen_capture/random_source.h"

namespace qib2::gen {
namespace {

std::uint64_t SplitMix64(std::uint64_t& x) {
  x += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = x;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t RotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

RandomSource::RandomSource(std::uint64_t seed, std::uint64_t stream) {
  std::uint64_t mix = seed ^ (stream * 0xD1B54A32D192ED03ULL);
  for (auto& word : state_) {
    word = SplitMix64(mix);
  }
}

std::uint64_t RandomSource::Next() {
  const std::uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = RotateLeft(state_[3], 45);
  return result;
}

std::int64_t RandomSource::Between(std::int64_t low, std::int64_t high) {
  const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
  if (span == 0) {
    return static_cast<std::int64_t>(Next());
  }
  // Rejecting the short top slice keeps every value equally likely.
  const std::uint64_t reject_below = (0 - span) % span;
  std::uint64_t x = Next();
  while (x < reject_below) {
    x = Next();
  }
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + x % span);
}

double RandomSource::Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

bool RandomSource::Chance(double probability) { return Unit() < probability; }

double RandomSource::Bell() {
  // One draw per statement keeps the order of the draws, and so the sum's rounding, fixed.
  double sum = Unit();
  sum += Unit();
  sum += Unit();
  sum += Unit();
  return (sum - 2.0) * 1.7320508075688772;
}

}  // namespace qib2::gen
