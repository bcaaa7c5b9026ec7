#include "support/beacon_bytes.h"

#include "gen_capture/beacon_layout.h"
#include "gen_capture/kiss_framing.h"

#include <QFile>
#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qib2::test {
namespace {

void PutAddress(BeaconFrame& p, int first_pos, const std::string& call, int ssid, bool last) {
  for (int i = 0; i < 6; ++i) {
    const char c = i < static_cast<int>(call.size()) ? call[static_cast<std::size_t>(i)] : ' ';
    p[static_cast<std::size_t>(first_pos - 1 + i)] = static_cast<std::uint8_t>(c << 1);
  }
  p[static_cast<std::size_t>(first_pos - 1 + 6)] = static_cast<std::uint8_t>(0x60 | (ssid << 1) | (last ? 1 : 0));
}

}  // namespace

BeaconBytes::BeaconBytes() {
  positions_[0] = 0x00;  // KISS data frame, port 0
  PutAddress(positions_, 2, "TELEM", 0, false);
  PutAddress(positions_, 9, "QIB2", 1, true);
  positions_[15] = 0x03;  // position 16: UI frame
  positions_[16] = 0xF0;  // position 17: no layer 3
}

BeaconBytes BeaconBytes::Nominal() {
  BeaconBytes beacon;
  beacon.positions_ = gen::MakeBeaconPositions(gen::NominalBeaconFields());
  return beacon;
}

FrameBuf BeaconBytes::Buffer() const {
  FrameBuf buf{};
  std::copy(positions_.begin(), positions_.end(), buf.begin() + 1);
  return buf;
}

Bytes BeaconBytes::Kiss() const { return gen::FrameWithKiss(positions_); }

BeaconBytes& BeaconBytes::Byte(int pos, std::uint8_t value) {
  if (pos < 1 || pos > kBeaconLength) throw std::out_of_range("beacon position");
  positions_[static_cast<std::size_t>(pos - 1)] = value;
  return *this;
}

BeaconBytes& BeaconBytes::U16(int pos, std::uint16_t value) {
  Byte(pos, static_cast<std::uint8_t>(value & 0xFF));
  return Byte(pos + 1, static_cast<std::uint8_t>(value >> 8));
}

BeaconBytes& BeaconBytes::I32(int pos, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  U16(pos, static_cast<std::uint16_t>(bits & 0xFFFF));
  return U16(pos + 2, static_cast<std::uint16_t>(bits >> 16));
}

BeaconBytes& BeaconBytes::F32(int pos, float value) { return I32(pos, std::bit_cast<std::int32_t>(value)); }

BeaconBytes& BeaconBytes::FromOtherStation() {
  PutAddress(positions_, 9, "DL0ABC", 0, true);
  return *this;
}

BeaconBytes& BeaconBytes::Source(const std::string& six_characters, std::uint8_t ssid_byte) {
  for (int i = 0; i < 6; ++i) Byte(9 + i, static_cast<std::uint8_t>(six_characters.at(static_cast<std::size_t>(i)) << 1));
  return Byte(15, ssid_byte);
}

BeaconBytes NumberedBeacon(int n) {
  BeaconBytes beacon;
  beacon
      .I32(29, 1362924125 + 60 * n)                        // channel 1, FCPU clock
      .I32(33, 86400 + 3600 * n)                           // channel 2, PTB clock
      .I32(37, n)                                          // channel 3, resets
      .U16(57, static_cast<std::uint16_t>(10 * n))         // channel 12, 5V current
      .I16(95, static_cast<std::int16_t>(n))               // channel 31, UHF FN CMD
      .F32(101, -100.0F - static_cast<float>(n))           // channel 34, RSSI
      .I16(117, static_cast<std::int16_t>(100 * n - 250))  // channel 38, PNI Mag X
      .U16(153, static_cast<std::uint16_t>(500 + n))       // channel 56, LM20 millivolts
      .Byte(195, static_cast<std::uint8_t>(n))             // channels 77..84, status bits
      .Byte(244, static_cast<std::uint8_t>(n))             // channel 146, hidden on a tab
      .U16(115, static_cast<std::uint16_t>(n));            // channel 148, command queue
  return beacon;
}

Bytes NumberedCapture(int count) {
  std::vector<BeaconBytes> beacons;
  for (int n = 1; n <= count; ++n) beacons.push_back(NumberedBeacon(n));
  return Capture(beacons);
}

Bytes Capture(const std::vector<BeaconBytes>& beacons) {
  Bytes out;
  for (const BeaconBytes& beacon : beacons) gen::AppendKissFrame(out, beacon.Positions());
  return out;
}

void WriteBytes(const QString& path, const Bytes& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    throw std::runtime_error("cannot write test capture " + path.toStdString());
  }
}

}  // namespace qib2::test
