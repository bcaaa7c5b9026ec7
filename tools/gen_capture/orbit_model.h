#pragma once

#include <cstdint>

#include "gen_capture/beacon_layout.h"
#include "gen_capture/random_source.h"

namespace qib2::gen {

// The spacecraft as seen from one ground station: a 95-minute orbit with an
// eclipse, a slow spin, passes of a few dozen frames separated by hours, and
// the rare reset of the PTB board. Each call of NextFrame moves the clock to
// the next frame the satellite sends and returns that frame's telemetry.
class OrbitModel {
 public:
  explicit OrbitModel(std::uint64_t seed);

  BeaconFields NextFrame();

 private:
  struct Sky;

  void AdvanceClock();
  void ResetPtb();
  void StepHousekeeping();
  Sky SkyNow() const;

  void FillHeader(BeaconFields& fields) const;
  void FillPower(BeaconFields& fields, const Sky& sky);
  void FillThermal(BeaconFields& fields, const Sky& sky);
  void FillAttitude(BeaconFields& fields, const Sky& sky);
  void FillRadio(BeaconFields& fields);
  void FillSteadyChannels(BeaconFields& fields);

  bool IsPowered(int switch_bit) const;

  RandomSource random_;
  bool first_frame_ = true;
  std::int64_t fcpu_time_;
  std::int64_t ptb_boot_time_;
  std::int32_t reset_count_;
  std::int64_t frames_left_in_pass_ = 0;
  std::uint32_t frame_sequence_ = 0;
  double spin_turns_ = 0.0;
  double spin_turns_per_second_;
  std::uint32_t rx_count_;
  std::uint32_t tx_count_;
  std::int16_t uhf_commands_;
  std::uint16_t error_status_ = 0;
  std::uint16_t sd_error_status_ = 0;
  std::uint8_t power_switches_ = 0xFF;
  std::uint8_t interface_bits_ = 0x25;
  std::uint8_t select_bits_ = 0x1D;
  std::uint8_t satellite_mode_ = 2;
  std::uint8_t gps_status_ = 1;
};

}  // namespace qib2::gen
