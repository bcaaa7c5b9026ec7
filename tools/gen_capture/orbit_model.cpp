#include "gen_capture/orbit_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "gen_capture/turn_sine.h"

namespace qib2::gen {
namespace {

constexpr std::int64_t kFirstFrameTime = 1362925325;  // 2013-03-10 14:22:05 UTC
// Passes keep coming; rather than overflow the signed 32-bit clock the
// flight clock is set back to the mission start.
constexpr std::int64_t kClockLimit = 2'140'000'000;
constexpr double kOrbitSeconds = 95.0 * 60.0;
// The first frame arrives a third of the way through the sunlit arc.
constexpr double kFirstFrameOrbitPhase = 0.2;
constexpr double kEclipseStart = 0.64;                   // orbit phase; the sunlit arc starts at 0
constexpr double kPenumbraTurns = 0.006;                 // about half a minute
constexpr double kBetaDriftTurnsPerOrbit = 1.0 / 900.0;  // seasonal swing of roughly two months
constexpr std::uint32_t kCounterLimit = 2'000'000'000;

// Power-switch bits of byte 195.
constexpr int kPrSwitch = 0;
constexpr int kPimSwitch = 1;
constexpr int kIdpuSwitch = 2;
constexpr int kAdbSwitch = 3;
constexpr int kPtbSwitch = 4;
constexpr int kMhxSwitch = 6;
constexpr int kUhfSwitch = 7;
constexpr int kAlwaysPowered = -1;

enum Face { kPlusX, kMinusX, kPlusY, kMinusY, kPlusZ, kMinusZ, kFaceCount };

std::int64_t RoundToInt(double value) { return static_cast<std::int64_t>(std::floor(value + 0.5)); }

std::uint16_t U16(double value) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(RoundToInt(value), 0, 65535)); }

std::uint16_t I16(double value) {
  const std::int64_t clamped = std::clamp<std::int64_t>(RoundToInt(value), -32768, 32767);
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped));
}

std::uint8_t Byte(double value) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(RoundToInt(value), 0, 255)); }

double Fraction(double turns) { return turns - std::floor(turns); }

// Millivolts of an LM20 at `celsius`, from its parabolic transfer function.
double Lm20Millivolts(double celsius) {
  const double t = celsius + 1481.96;
  return 1000.0 * (1.8639 - 3.88e-6 * (t * t - 2196200.0));
}

// Counts of the MSP430's on-chip sensor (0.986 V + 3.55 mV/C) on a 12-bit, 2.5 V converter.
double FcpuSensorCounts(double celsius) { return (0.986 + 0.00355 * celsius) / 2.5 * 4096.0; }

struct SteadyWord {
  int position;
  double nominal;  // raw counts
  double noise;
  int switch_bit;
};

// Loads that draw a fixed current while their board is on.
constexpr std::array<SteadyWord, 14> kSteadyWords{{
    {45, 452, 9, kUhfSwitch},      // UHF 3.3 V, 0.1 mA per count
    {47, 2672, 10, kUhfSwitch},    // UHF Vbatt, offset 2500
    {51, 67, 2, kPtbSwitch},       // PTB 3.3 V, 0.48 mA per count
    {53, 1540, 25, kPtbSwitch},    // PTB Vbatt
    {55, 135, 4, kAlwaysPowered},  // EPS 3.3 V, mA
    {57, 62, 3, kAlwaysPowered},   // EPS 5 V, mA
    {59, 240, 7, kAlwaysPowered},  // EPS battery, mA
    {69, 130, 3, kAdbSwitch},      // ADB 3.3 V, 0.2 mA per count
    {71, 70, 2, kAdbSwitch},       // ADB 5 V
    {75, 200, 5, kIdpuSwitch},     // IDPU Vbatt
    {79, 105, 3, kPimSwitch},      // PIM 3.3 V
    {81, 96, 4, kPimSwitch},       // PIM payload
    {83, 310, 6, kPimSwitch},      // PIM FPGA
    {93, 45, 2, kAlwaysPowered},   // FCPU
}};

struct SteadyByte {
  int position;
  double nominal;  // raw counts
  double noise;
  int switch_bit;
};

// Regulated rails and references, 16 mV per count before their dividers.
constexpr std::array<SteadyByte, 18> kSteadyBytes{{
    {211, 156, 0.4, kAlwaysPowered},  // 5 V (BB), halved
    {212, 206, 0.4, kAlwaysPowered},  // 3.3 V (BB)
    {214, 103, 0.4, kPtbSwitch},      // PTB 3.3 V, halved
    {216, 156, 0.3, kPtbSwitch},      // PTB reference 2.5 V
    {220, 103, 0.4, kUhfSwitch},      // UHF 3.3 V, halved
    {221, 0, 0, kAlwaysPowered},      // spare
    {222, 156, 0.3, kUhfSwitch},      // UHF reference
    {224, 206, 0.4, kAdbSwitch},      // ADB 3.3 V
    {225, 206, 0.5, kAdbSwitch},      // ADB 5 V, 33/50 divider
    {226, 136, 0.4, kAdbSwitch},      // ADB peripherals 3.3 V, 33/50 divider
    {228, 156, 0.3, kIdpuSwitch},     // IDPU reference
    {229, 206, 0.4, kIdpuSwitch},     // IDPU 3.3 V
    {233, 156, 0.3, kPimSwitch},      // PIM reference
    {234, 103, 0.4, kPimSwitch},      // PIM 3.3 V, halved
    {235, 78, 0.4, kPimSwitch},       // PIM payload 5 V, quartered
    {236, 47, 0.3, kPimSwitch},       // PIM FPGA core 1.5 V, halved
    {241, 125, 0.4, kPrSwitch},       // PR 3.3 V monitor
    {242, 125, 0.4, kPrSwitch},       // PR 5 V monitor
}};

enum class ByteThermometer {
  kLm20,      // LM20 behind the 16 mV byte converter
  kLinear,    // 1.6 C per count from -75 C
  kSixteenC,  // 16 C per count
  kTwoC,      // 2 C per count
  kCelsius,   // whole degrees
};

struct BoardTemperature {
  int position;
  ByteThermometer kind;
  double offset;  // degrees above the mean internal temperature
};

constexpr std::array<BoardTemperature, 21> kBoardTemperatures{{
    {204, ByteThermometer::kLm20, 6.0},  // EPS output regulator runs warm
    {205, ByteThermometer::kLm20, 2.0},      {206, ByteThermometer::kLm20, 1.0},
    {207, ByteThermometer::kLm20, -1.0},  // battery board
    {208, ByteThermometer::kLm20, -1.5},     {209, ByteThermometer::kLm20, -0.5},
    {210, ByteThermometer::kLm20, -2.0},     {213, ByteThermometer::kLinear, 3.0},  // PTB board
    {217, ByteThermometer::kSixteenC, -4.0},                                        // GPS antennas
    {218, ByteThermometer::kSixteenC, -6.0}, {219, ByteThermometer::kLinear, 5.0},  // UHF board
    {223, ByteThermometer::kLm20, 2.5},                                             // ADB board
    {227, ByteThermometer::kLinear, 4.0},                                           // IDPU board
    {231, ByteThermometer::kSixteenC, 9.0},                                         // PXA processor
    {232, ByteThermometer::kLinear, 3.5},                                           // PIM board
    {237, ByteThermometer::kTwoC, 1.0},                                             // PR boards
    {238, ByteThermometer::kTwoC, 2.0},      {239, ByteThermometer::kTwoC, 4.0},
    {243, ByteThermometer::kCelsius, 3.0},    // PR TCXO
    {245, ByteThermometer::kCelsius, 6.0},    // FCPU sensor
    {244, ByteThermometer::kCelsius, 108.0},  // PR test oscillator: its count near 128 drifts with temperature
}};

double ByteThermometerCounts(ByteThermometer kind, double celsius) {
  switch (kind) {
    case ByteThermometer::kLm20: return Lm20Millivolts(celsius) / 16.0;
    case ByteThermometer::kLinear: return (celsius + 75.0) / 1.6;
    case ByteThermometer::kSixteenC: return celsius / 16.0;
    case ByteThermometer::kTwoC: return celsius / 2.0;
    case ByteThermometer::kCelsius: return celsius;
  }
  return 0.0;
}

struct FaceTelemetry {
  int sensor_a;
  int sensor_b;
  int sensor_sum;
  int temperature;
  double mean_celsius;
  double swing_celsius;
  double lag_turns;
};

// Sun sensors and LM20 of each face; -Z carries a reference in place of its B sensor.
constexpr std::array<FaceTelemetry, kFaceCount> kFaces{{
    {147, 149, 151, 153, 10.0, 17.0, 0.02},
    {155, 157, 159, 161, 8.0, 16.0, 0.05},
    {163, 165, 167, 169, 12.0, 18.0, 0.00},
    {171, 173, 175, 177, 9.0, 17.0, 0.04},
    {179, 181, 183, 185, 15.0, 12.0, 0.03},
    {187, 0, 191, 193, 4.0, 10.0, 0.06},
}};

constexpr int kMinusZReference = 189;
// Panel current and voltage channels, in the order +X, +Y, -Y, -X.
constexpr std::array<Face, 4> kPanelFaces{kPlusX, kPlusY, kMinusY, kMinusX};
constexpr std::array<int, 4> kPanelCurrents{61, 63, 65, 67};
constexpr std::array<int, 4> kPanelVoltages{200, 201, 202, 203};

}  // namespace

struct OrbitModel::Sky {
  double orbit_turns;                           // since the mission epoch
  double sun;                                   // 0 in eclipse, 1 in full sun
  std::array<double, kFaceCount> illumination;  // cosine of the sun angle, 0 when facing away
  double outside_swing;                         // -1..1, the faces' thermal cycle
  double inside_celsius;                        // mean temperature of the boards
  double battery_volts;
};

OrbitModel::OrbitModel(std::uint64_t seed)
    : random_(seed, 1),
      fcpu_time_(kFirstFrameTime),
      ptb_boot_time_(kFirstFrameTime - random_.Between(2 * 86400, 6 * 86400)),
      reset_count_(static_cast<std::int32_t>(random_.Between(2, 9))),
      spin_turns_per_second_(1.0 / static_cast<double>(random_.Between(200, 300))),
      rx_count_(static_cast<std::uint32_t>(random_.Between(50'000, 400'000))),
      tx_count_(static_cast<std::uint32_t>(random_.Between(1'000'000, 5'000'000))),
      uhf_commands_(static_cast<std::int16_t>(random_.Between(10, 200))) {}

BeaconFields OrbitModel::NextFrame() {
  AdvanceClock();
  StepHousekeeping();
  const Sky sky = SkyNow();
  BeaconFields fields;
  FillHeader(fields);
  FillPower(fields, sky);
  FillThermal(fields, sky);
  FillAttitude(fields, sky);
  FillRadio(fields);
  FillSteadyChannels(fields);
  ++frame_sequence_;
  return fields;
}

void OrbitModel::AdvanceClock() {
  std::int64_t step = 0;
  if (first_frame_) {
    first_frame_ = false;
    frames_left_in_pass_ = random_.Between(18, 45);
  } else if (frames_left_in_pass_ <= 0) {
    step = random_.Between(90 * 60, 6 * 3600);
    frames_left_in_pass_ = random_.Between(18, 45);
    spin_turns_per_second_ = std::clamp(spin_turns_per_second_ * (1.0 + 0.03 * random_.Bell()), 1.0 / 600.0, 1.0 / 120.0);
    if (random_.Chance(1.0 / 60.0)) {
      fcpu_time_ += step;
      ResetPtb();
      step = 0;
    }
  } else {
    step = random_.Between(10, 30);
  }
  --frames_left_in_pass_;
  fcpu_time_ += step;
  if (fcpu_time_ > kClockLimit) {
    fcpu_time_ = kFirstFrameTime;
    ResetPtb();
  }
  spin_turns_ = Fraction(spin_turns_ + static_cast<double>(step) * spin_turns_per_second_);
}

void OrbitModel::ResetPtb() {
  ++reset_count_;
  ptb_boot_time_ = fcpu_time_ - random_.Between(20, 600);
  rx_count_ = static_cast<std::uint32_t>(random_.Between(0, 400));
  tx_count_ = static_cast<std::uint32_t>(random_.Between(0, 3000));
  uhf_commands_ = 0;
}

void OrbitModel::StepHousekeeping() {
  tx_count_ += static_cast<std::uint32_t>(random_.Between(245, 300));
  if (random_.Chance(0.15)) {
    rx_count_ += static_cast<std::uint32_t>(random_.Between(20, 160));
    if (random_.Chance(0.3) && uhf_commands_ < std::numeric_limits<std::int16_t>::max()) {
      ++uhf_commands_;
    }
  }
  if (tx_count_ > kCounterLimit) {
    tx_count_ -= kCounterLimit;
  }
  if (rx_count_ > kCounterLimit) {
    rx_count_ -= kCounterLimit;
  }

  // Boards are switched off now and then and soon back on; the UHF radio
  // that sends the beacon is never off.
  for (int bit = 0; bit < 8; ++bit) {
    const auto mask = static_cast<std::uint8_t>(1U << bit);
    if (bit == kUhfSwitch) {
      continue;
    }
    if ((power_switches_ & mask) != 0 ? random_.Chance(1.0 / 6000.0) : random_.Chance(1.0 / 150.0)) {
      power_switches_ ^= mask;
    }
  }
  if (random_.Chance(1.0 / 2500.0)) {
    interface_bits_ ^= static_cast<std::uint8_t>(1U << random_.Between(0, 7));
  }
  if (random_.Chance(1.0 / 2500.0)) {
    select_bits_ ^= static_cast<std::uint8_t>(1U << random_.Between(0, 7));
  }
  if (random_.Chance(1.0 / 5000.0)) {
    satellite_mode_ = static_cast<std::uint8_t>(random_.Between(1, 4));
  }
  if (random_.Chance(1.0 / 300.0)) {
    gps_status_ = static_cast<std::uint8_t>(random_.Between(0, 3));
  }
  if (random_.Chance(1.0 / 800.0)) {
    error_status_ |= static_cast<std::uint16_t>(1U << random_.Between(0, 15));
  } else if (error_status_ != 0 && random_.Chance(1.0 / 40.0)) {
    error_status_ = 0;
  }
  if (random_.Chance(1.0 / 1500.0)) {
    sd_error_status_ |= static_cast<std::uint16_t>(1U << random_.Between(0, 15));
  } else if (sd_error_status_ != 0 && random_.Chance(1.0 / 60.0)) {
    sd_error_status_ = 0;
  }
}

OrbitModel::Sky OrbitModel::SkyNow() const {
  Sky sky{};
  sky.orbit_turns = static_cast<double>(fcpu_time_ - kFirstFrameTime) / kOrbitSeconds + kFirstFrameOrbitPhase;
  const double phase = Fraction(sky.orbit_turns);
  sky.sun = std::clamp(std::min(phase, kEclipseStart - phase) / kPenumbraTurns, 0.0, 1.0);

  // The spin axis nods a little, so the Z faces catch the sun in turn.
  const double nod = 0.45 * TurnSine(static_cast<double>(fcpu_time_) / 1900.0);
  const double sun_x = TurnCosine(spin_turns_);
  const double sun_y = TurnSine(spin_turns_);
  sky.illumination[kPlusX] = std::max(0.0, sun_x);
  sky.illumination[kMinusX] = std::max(0.0, -sun_x);
  sky.illumination[kPlusY] = std::max(0.0, sun_y);
  sky.illumination[kMinusY] = std::max(0.0, -sun_y);
  sky.illumination[kPlusZ] = std::max(0.0, nod);
  sky.illumination[kMinusZ] = std::max(0.0, -nod);

  const double season = 3.0 * TurnSine(sky.orbit_turns * kBetaDriftTurnsPerOrbit);
  sky.outside_swing = TurnSine(phase - 0.25) + season / 17.0;
  sky.inside_celsius = 19.0 + 4.0 * TurnSine(phase - 0.35) + season;
  // The battery charges through the sunlit arc and peaks as the eclipse begins.
  sky.battery_volts = 3.93 + 0.15 * TurnSine(phase - 0.39) + 0.02 * TurnSine(sky.orbit_turns / 150.0);
  return sky;
}

void OrbitModel::FillHeader(BeaconFields& fields) const {
  fields.header[0] = 0x01;  // frame type: housekeeping beacon
  for (std::size_t i = 0; i < 4; ++i) {
    fields.header[1 + i] = static_cast<std::uint8_t>(frame_sequence_ >> (8 * i));
  }
  fields.header[5] = 2;  // flight software 2.19
  fields.header[6] = 19;
  const std::uint32_t check = frame_sequence_ * 2654435761U;
  for (std::size_t i = 0; i < 4; ++i) {
    fields.header[7 + i] = static_cast<std::uint8_t>(check >> (8 * i));
  }
  fields.fcpu_time = static_cast<std::int32_t>(fcpu_time_);
  fields.ptb_time = static_cast<std::int32_t>(fcpu_time_ - ptb_boot_time_);
  fields.reset_count = reset_count_;
}

void OrbitModel::FillPower(BeaconFields& fields, const Sky& sky) {
  double panel_total = 0.0;
  for (std::size_t i = 0; i < kPanelFaces.size(); ++i) {
    const double lit = sky.sun * sky.illumination[kPanelFaces[i]];
    const double milliamps = std::max(0.0, 330.0 * lit + 2.0 * random_.Bell());
    panel_total += milliamps;
    WordAt(fields, kPanelCurrents[i]) = U16(milliamps);
    ByteAt(fields, kPanelVoltages[i]) = Byte(2.0 + sky.sun * (56.0 + 24.0 * std::min(1.0, 4.0 * lit)) + 0.5 * random_.Bell());
  }
  WordAt(fields, 77) = U16(panel_total + 120.0 * sky.sun * sky.illumination[kPlusZ] + 3.0 * random_.Bell());

  const double charge_milliamps = sky.sun > 0.5 ? 0.55 * panel_total - 120.0 : -250.0;
  WordAt(fields, 49) = U16(2500.0 + charge_milliamps + 6.0 * random_.Bell());

  const double volts = sky.battery_volts + 0.003 * random_.Bell();
  WordAt(fields, 73) = U16(volts * 1000.0 / 4.333);
  WordAt(fields, 85) = U16(volts * 1000.0 / 2.5);
  const bool mhx_on = IsPowered(kMhxSwitch);
  WordAt(fields, 89) = U16(mhx_on ? volts * 1000.0 / 4.3 : 0.0);
  WordAt(fields, 91) = U16(mhx_on ? 180.0 + 6.0 * random_.Bell() : 1.0);
  ByteAt(fields, 215) = Byte(IsPowered(kPtbSwitch) ? volts / 0.0688 : 0.0);
  ByteAt(fields, 230) = Byte(IsPowered(kIdpuSwitch) ? volts * 1000.0 / 16.0 : 0.0);
  ByteAt(fields, 240) = Byte(IsPowered(kPrSwitch) ? volts / 0.05872 : 0.0);
}

void OrbitModel::FillThermal(BeaconFields& fields, const Sky& sky) {
  const double phase = Fraction(sky.orbit_turns);
  for (const FaceTelemetry& face : kFaces) {
    const double celsius = face.mean_celsius + face.swing_celsius * TurnSine(phase - 0.25 - face.lag_turns) +
                           3.0 * (sky.outside_swing - TurnSine(phase - 0.25)) + 0.2 * random_.Bell();
    WordAt(fields, face.temperature) = U16(std::clamp(Lm20Millivolts(celsius), 1300.0, 2100.0));
  }
  const double inside = sky.inside_celsius;
  WordAt(fields, 87) = U16(FcpuSensorCounts(inside + 3.0) + 1.5 * random_.Bell());
  SetInt16At(fields, 97, static_cast<std::int16_t>(RoundToInt(inside + 2.0 + 0.4 * random_.Bell())));
  WordAt(fields, 99) = U16(inside + 4.0 + 0.4 * random_.Bell());
  for (const int position : {129, 131, 133}) {
    WordAt(fields, position) = I16((inside - 1.0 - 25.0) / 0.14 + random_.Bell());
  }
  for (const BoardTemperature& board : kBoardTemperatures) {
    const double celsius = inside + board.offset + 0.3 * random_.Bell();
    ByteAt(fields, board.position) = Byte(ByteThermometerCounts(board.kind, celsius));
  }
}

void OrbitModel::FillAttitude(BeaconFields& fields, const Sky& sky) {
  // Geomagnetic field in the orbit frame (gauss), turned into the spinning body.
  const double orbit_x = 0.30 * TurnCosine(sky.orbit_turns);
  const double orbit_y = 0.12 * TurnSine(2.0 * sky.orbit_turns);
  const double orbit_z = 0.36 * TurnSine(sky.orbit_turns);
  const double cos_spin = TurnCosine(spin_turns_);
  const double sin_spin = TurnSine(spin_turns_);
  const std::array<double, 3> body_gauss{orbit_x * cos_spin + orbit_y * sin_spin, -orbit_x * sin_spin + orbit_y * cos_spin,
                                         orbit_z};
  constexpr double kPniCountsPerGauss = 3124.0 * 512.0 / 2048.0;
  constexpr double kGyroMagCountsPerGauss = 2000.0;
  constexpr std::array<double, 3> kGyroMagOffset{30.0, -45.0, 12.0};
  constexpr std::array<double, 3> kAccelOffset{4.0, -3.0, 6.0};
  const double nod_rate = 0.25 * TurnCosine(static_cast<double>(fcpu_time_) / 1900.0);
  const std::array<double, 3> rates_deg{nod_rate, -0.6 * nod_rate, spin_turns_per_second_ * 360.0};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const int offset = 2 * static_cast<int>(axis);
    WordAt(fields, 117 + offset) = I16(body_gauss[axis] * kPniCountsPerGauss + 2.0 * random_.Bell());
    WordAt(fields, 123 + offset) = I16(rates_deg[axis] / 0.0125 + 2.0 * random_.Bell());
    WordAt(fields, 135 + offset) = I16(kAccelOffset[axis] + 2.0 * random_.Bell());
    WordAt(fields, 141 + offset) = I16(body_gauss[axis] * kGyroMagCountsPerGauss + kGyroMagOffset[axis] + 4.0 * random_.Bell());
  }

  for (std::size_t i = 0; i < kFaces.size(); ++i) {
    const FaceTelemetry& face = kFaces[i];
    const double lit = sky.sun * sky.illumination[i];
    const double a = 12.0 + 2900.0 * lit + 4.0 * random_.Bell();
    const double b = 10.0 + 2850.0 * lit + 4.0 * random_.Bell();
    WordAt(fields, face.sensor_a) = I16(a);
    if (face.sensor_b != 0) {
      WordAt(fields, face.sensor_b) = I16(b);
    }
    // +X and -X report their sums unsigned, the other faces signed.
    WordAt(fields, face.sensor_sum) = i <= kMinusX ? U16((a + b) / 2.0) : I16((a + b) / 2.0);
  }
  WordAt(fields, kMinusZReference) = I16(2500.0 + 2.0 * random_.Bell());
}

void OrbitModel::FillRadio(BeaconFields& fields) {
  SetInt16At(fields, 95, uhf_commands_);
  // Mostly the noise floor; now and then a ground station is keyed up.
  const double dbm = random_.Chance(0.08) ? -95.0 + 10.0 * random_.Bell() : -116.0 + 1.5 * random_.Bell();
  const auto tenths = static_cast<std::int32_t>(RoundToInt(std::clamp(dbm, -125.0, -60.0) * 10.0));
  fields.uhf_rssi = static_cast<float>(tenths) / 10.0F;
  fields.queue_status = static_cast<std::uint16_t>(random_.Chance(0.05) ? random_.Between(4, 12) : random_.Between(0, 3));
  fields.rx_count = rx_count_;
  fields.tx_count = tx_count_;
  fields.command_queue = static_cast<std::uint16_t>(random_.Chance(0.1) ? random_.Between(1, 3) : 0);
  WordAt(fields, 41) = error_status_;
  WordAt(fields, 43) = sd_error_status_;
  fields.status_bits = {power_switches_, interface_bits_, select_bits_};
  ByteAt(fields, 198) = satellite_mode_;
  ByteAt(fields, 199) = gps_status_;
}

void OrbitModel::FillSteadyChannels(BeaconFields& fields) {
  for (const SteadyWord& word : kSteadyWords) {
    const double noise = word.noise * random_.Bell();
    WordAt(fields, word.position) = U16(IsPowered(word.switch_bit) ? word.nominal + noise : std::abs(noise) / 4.0);
  }
  for (const SteadyByte& byte : kSteadyBytes) {
    const double noise = byte.noise * random_.Bell();
    ByteAt(fields, byte.position) = Byte(IsPowered(byte.switch_bit) ? byte.nominal + noise : 0.0);
  }
}

bool OrbitModel::IsPowered(int switch_bit) const {
  return switch_bit == kAlwaysPowered || (power_switches_ & (1U << switch_bit)) != 0;
}

}  // namespace qib2::gen
