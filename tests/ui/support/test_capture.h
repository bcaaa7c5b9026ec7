#pragma once
// Small capture files for the window tests: beacons built field by field and KISS-framed, so
// each test states the values it expects to see.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace qib2::uitest {

inline constexpr std::size_t kBeaconPositions = 245;

// The frame positions of one beacon: position 1 (index 0) is the KISS command byte, then the
// AX.25 header TELEM <- QIB2-1, UI control and PID, then the information field.
class BeaconBytes {
 public:
  BeaconBytes();

  BeaconBytes& I32(int pos, std::int32_t value);
  BeaconBytes& U16(int pos, std::uint16_t value);
  BeaconBytes& I16(int pos, std::int16_t value) { return U16(pos, static_cast<std::uint16_t>(value)); }
  BeaconBytes& F32(int pos, float value);
  BeaconBytes& Byte(int pos, std::uint8_t value);
  // A frame from another station: the beacon test turns it away.
  BeaconBytes& FromOtherStation();

  const std::array<std::uint8_t, kBeaconPositions>& Positions() const { return positions_; }

 private:
  std::array<std::uint8_t, kBeaconPositions> positions_{};
};

// Beacon n of a test capture: clocks, reset count and a few channels change with n, so every
// record shows different texts. Channel 38 (PNI Mag X) steps by 100 counts per beacon.
BeaconBytes NumberedBeacon(int n);

// A capture of `count` numbered beacons, 1..count.
std::vector<std::uint8_t> NumberedCapture(int count);

std::vector<std::uint8_t> Capture(const std::vector<BeaconBytes>& beacons);

void WriteBytes(const QString& path, const std::vector<std::uint8_t>& bytes);

}  // namespace qib2::uitest
