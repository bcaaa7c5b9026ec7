#pragma once
// The one way tests build a beacon: its 245 frame positions, field by field, ready to put in a
// frame buffer, a stored frame or a KISS-framed capture. Each test states the values it expects.

#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "beacon/beacon_frame.h"
#include "frames/kiss.h"

namespace qib2::test {

using Bytes = std::vector<std::uint8_t>;

// Position 1 (index 0) is the KISS command byte, then the AX.25 header TELEM <- QIB2-1, UI
// control and PID, then the information field. Setters take 1-based positions, little-endian.
class BeaconBytes {
 public:
  // The header alone; every telemetry field 0.
  BeaconBytes();
  // Plausible values in every field: the generator's first beacon of seed 1.
  static BeaconBytes Nominal();

  BeaconBytes& I32(int pos, std::int32_t value);
  BeaconBytes& U32(int pos, std::uint32_t value) { return I32(pos, static_cast<std::int32_t>(value)); }
  BeaconBytes& U16(int pos, std::uint16_t value);
  BeaconBytes& I16(int pos, std::int16_t value) { return U16(pos, static_cast<std::uint16_t>(value)); }
  BeaconBytes& F32(int pos, float value);
  BeaconBytes& Byte(int pos, std::uint8_t value);
  // A frame from another station: the beacon test turns it away.
  BeaconBytes& FromOtherStation();
  // The source address field: six characters as sent (before the shift) and the SSID byte.
  BeaconBytes& Source(const std::string& six_characters, std::uint8_t ssid_byte);
  BeaconBytes& Command(std::uint8_t kiss_command) { return Byte(1, kiss_command); }

  const BeaconFrame& Positions() const { return positions_; }
  // A frame buffer holding the beacon at positions 1..245 and zeros behind it.
  FrameBuf Buffer() const;
  // The beacon framed with FEND, escapes and FEND.
  Bytes Kiss() const;

 private:
  BeaconFrame positions_{};
};

// Beacon n of a test capture: clocks, reset count and a few channels change with n, so every
// record shows different texts. Channel 38 (PNI Mag X) steps by 100 counts per beacon.
BeaconBytes NumberedBeacon(int n);

// A capture of `count` numbered beacons, 1..count.
Bytes NumberedCapture(int count);

Bytes Capture(const std::vector<BeaconBytes>& beacons);

// Writes the bytes or throws.
void WriteBytes(const QString& path, const Bytes& bytes);

}  // namespace qib2::test
