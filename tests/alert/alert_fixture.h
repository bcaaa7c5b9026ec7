#pragma once
// The beacons the alert tests send: channel 113 (byte 211 * 0.032 V) walks into red, back to ok,
// into yellow low and back, with persistence 2, while channel 114 stays within its limits.

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

#include "support/beacon_bytes.h"

namespace qib2::alerttest {

inline constexpr char kLimits[] =
    "113 3.2 3.84 4.8 5.44 2\n"
    "114 - - - 4\n";

inline constexpr std::int32_t kFirstTime = 1'362'925'325;  // 2013-03-10 14:22:05 UTC

// Byte 211 of each beacon: 140 is 4.48 V (ok), 172 is 5.504 V (red high), 110 is 3.52 V (yellow
// low). A lone beacon out (beacon 6) is held back by the persistence.
inline const std::vector<int> kRaw113 = {140, 172, 172, 140, 140, 110, 140, 110, 110, 140, 140};

// The changes the walk makes: beacon (from 1), the new state's words, the value, the threshold.
struct ExpectedChange {
  int beacon;
  const char* state;
  double value;
  double threshold;  // 0: none
};
inline const std::vector<ExpectedChange> kChanges = {
    {3, "red high", 172 * 0.032, 5.44},
    {5, "ok", 140 * 0.032, 0},
    {9, "yellow low", 110 * 0.032, 3.84},
    {11, "ok", 140 * 0.032, 0},
};

inline test::BeaconBytes WalkBeacon(std::size_t i) {
  test::BeaconBytes beacon;
  beacon.I32(29, kFirstTime + static_cast<std::int32_t>(30 * i));
  beacon.Byte(211, static_cast<std::uint8_t>(kRaw113[i]));
  beacon.Byte(212, 100);  // 1.6 V, below the red high 4 V of channel 114
  return beacon;
}

inline std::vector<test::BeaconBytes> Walk() {
  std::vector<test::BeaconBytes> beacons;
  for (std::size_t i = 0; i < kRaw113.size(); ++i) beacons.push_back(WalkBeacon(i));
  return beacons;
}

// The AX.25 bytes a station submits: the frame without its KISS command byte.
inline QByteArray Ax25(const test::BeaconBytes& beacon) {
  const BeaconFrame& positions = beacon.Positions();
  return QByteArray(reinterpret_cast<const char*>(positions.data() + 1), static_cast<qsizetype>(positions.size() - 1));
}

}  // namespace qib2::alerttest
