#pragma once
// The satellite's beacon format: one row per telemetry channel 1..148. The decoder, the window's
// captions and units, the CSV header and every display text read this one table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "beacon/beacon_frame.h"

namespace qib2 {

inline constexpr int kChannelCount = 148;
inline constexpr int kFirstValueChannel = 4;  // channels 1..3 are the record's integer fields
inline constexpr int kCaptionWidth = 19;

enum class FieldKind : std::uint8_t { kInt32, kUInt32, kUInt16, kInt16, kFloat32, kByte, kBit };

enum class DisplayKind : std::uint8_t {
  kDateTime,  // channel 1: FCPU clock as the locale's date and time
  kDayTime,   // channel 2: PTB clock as days and time of day
  kInteger,   // channel 3: the signed 32-bit reset counter
  kWhole,     // rounded to an integer, half to even
  kFlag,      // "TRUE" when the value rounds to 1, else "FALSE"
  kFixed2,    // "0.00"
};

// Turns the field's value into the channel's engineering value. Every formula is written exactly
// as the satellite's documentation gives it, evaluated left to right in double precision.
using Formula = double (*)(double);

struct Field {
  FieldKind kind;
  std::int16_t pos;  // frame buffer position of the field's first byte
  std::uint8_t bit = 0;
};

struct Channel {
  std::string_view caption;  // without trailing blanks
  std::string_view unit;
  Field field;
  Formula formula;
  DisplayKind display;
};

double Lm20Temperature(double volts);

namespace table_detail {
constexpr Field I32(std::int16_t pos) { return {FieldKind::kInt32, pos}; }
constexpr Field U32(std::int16_t pos) { return {FieldKind::kUInt32, pos}; }
constexpr Field U16(std::int16_t pos) { return {FieldKind::kUInt16, pos}; }
constexpr Field I16(std::int16_t pos) { return {FieldKind::kInt16, pos}; }
constexpr Field F32(std::int16_t pos) { return {FieldKind::kFloat32, pos}; }
constexpr Field Byte(std::int16_t pos) { return {FieldKind::kByte, pos}; }
constexpr Field Bit(std::int16_t pos, std::uint8_t bit) { return {FieldKind::kBit, pos, bit}; }

constexpr Formula kRaw = [](double x) { return x; };
constexpr Formula kMag = [](double x) { return x * 2048 / 3124 / 512; };
constexpr Formula kGyro = [](double x) { return x * 0.0125; };
constexpr Formula kGyroTemp = [](double x) { return x * 0.14 + 25; };
constexpr Formula kAccel = [](double x) { return x * 3.33 / 1000; };
constexpr Formula kGyroMag = [](double x) { return x / 2000; };
constexpr Formula kMilli = [](double x) { return x / 1000; };
constexpr Formula kLm20Millivolts = [](double x) { return Lm20Temperature(x / 1000); };
constexpr Formula kLm20Byte = [](double x) { return Lm20Temperature(x * 16 / 1000); };
constexpr Formula kPanelVolts = [](double x) { return 5.424 * (x * 16 / 1000); };
constexpr Formula kByteVolts = [](double x) { return x * 16 / 1000; };
constexpr Formula kByteVolts2 = [](double x) { return x * 2 * 16 / 1000; };
constexpr Formula kByteVolts4 = [](double x) { return x * 4 * 16 / 1000; };
constexpr Formula kByteVolts43 = [](double x) { return x * 4.3 * 16 / 1000; };
constexpr Formula kByteVolts5033 = [](double x) { return x * 16 / 1000 * (50.0 / 33); };
constexpr Formula kByteTemp = [](double x) { return x * 16 / 10 - 75; };
constexpr Formula kTimes16 = [](double x) { return x * 16; };
constexpr Formula kTimes2 = [](double x) { return x * 2; };
constexpr Formula kDiv5 = [](double x) { return x / 5; };
constexpr Formula kDiv2 = [](double x) { return x / 2; };
constexpr Formula kDiv10 = [](double x) { return x / 10; };
constexpr Formula kMinus2500 = [](double x) { return x - 2500; };

constexpr auto W = DisplayKind::kWhole;
constexpr auto F = DisplayKind::kFixed2;
constexpr auto B = DisplayKind::kFlag;
}  // namespace table_detail

// Row k - 1 is channel k.
inline constexpr std::array<Channel, kChannelCount> kChannels = [] {
  using namespace table_detail;
  return std::array<Channel, kChannelCount>{{
      {"FCPU RTC Time", "s", I32(29), kRaw, DisplayKind::kDateTime},  // 1
      {"PTB RTC Time", "s", I32(33), kRaw, DisplayKind::kDayTime},
      {"Reset Count", "s", I32(37), kRaw, DisplayKind::kInteger},
      {"Error Status", "", U16(41), kRaw, W},
      {"SD Error Status", "", U16(43), kRaw, W},  // 5
      {"UHF 3.3V Current", "mA", U16(45), kDiv10, F},
      {"UHF Vbatt Current", "mA", U16(47), kMinus2500, F},
      {"BB Battery Current", "mA", U16(49), kMinus2500, F},
      {"PTB 3.3V Current", "mA", U16(51), [](double x) { return x * 0.48; }, F},
      // The later field at 55 feeds the lower channel 10; channel 11 reads the field at 53.
      {"3.3V Current(EPS)", "mA", U16(55), kRaw, F},  // 10
      {"PTB Vbatt Current", "mA", U16(53), [](double x) { return x * 0.0117; }, F},
      {"5V Current(EPS)", "mA", U16(57), kRaw, F},
      {"Batt Current(EPS)", "mA", U16(59), kRaw, F},
      {"Current +X", "mA", U16(61), kRaw, F},
      {"Current +Y", "mA", U16(63), kRaw, F},  // 15
      {"Current -Y", "mA", U16(65), kRaw, F},
      {"Current -X", "mA", U16(67), kRaw, F},
      {"ADB 3.3V Current", "mA", U16(69), kDiv5, F},
      {"ADB 5V Current", "mA", U16(71), kDiv5, F},
      {"IDPU 3.3V Current", "mA", U16(73), kTimes16, F},  // 20
      {"IDPU Vbatt Current", "mA", U16(75), [](double x) { return x * 0.055; }, F},
      {"Solar Connector Cur", "mA", U16(77), kRaw, F},
      {"PIM 3.3V Current", "mA", U16(79), kDiv5, F},
      {"PIM PYLD Current", "mA", U16(81), kDiv2, F},
      {"PIM FPGA Current", "mA", U16(83), kDiv10, F},  // 25
      {"BB Battery Voltage", "V", U16(85), [](double x) { return 2.5 * x / 1000; }, F},
      // 12-bit conversion against 2.5 V, through the on-chip sensor line V = 0.986 + 0.00355 T.
      {"FCPU Temperature", "C", U16(87), [](double x) { return (x / 4096 * 2.5 - 0.986) / 0.00355; }, W},
      {"MHX Voltage", "V", U16(89), [](double x) { return 4.3 * x / 1000; }, F},
      {"MHX Current", "mA", U16(91), kDiv2, F},
      {"FCPU Current", "mA", U16(93), kDiv5, W},  // 30
      {"UHF FN CMD", "cmds", I16(95), kRaw, W},
      {"UHF Radio Temp", "C", I16(97), kRaw, W},
      {"UHF Temperature 2", "C", U16(99), kRaw, F},
      {"UHF RSSI", "dBm", F32(101), kRaw, W},
      {"Queue Status", "packets", U16(105), kRaw, W},  // 35
      {"UHF #RX", "bytes", U32(107), kRaw, W},
      {"UHF #TX", "bytes", U32(111), kRaw, W},
      {"PNI Mag X", "Gauss", I16(117), kMag, F},
      {"PNI Mag Y", "Gauss", I16(119), kMag, F},
      {"PNI Mag Z", "Gauss", I16(121), kMag, F},  // 40
      {"Gyro X", "deg/sec", I16(123), kGyro, F},
      {"Gyro Y", "deg/sec", I16(125), kGyro, F},
      {"Gyro Z", "deg/sec", I16(127), kGyro, F},
      {"Gyro Temp X", "C", I16(129), kGyroTemp, F},
      {"Gyro Temp Y", "C", I16(131), kGyroTemp, F},  // 45
      {"Gyro TempZ", "C", I16(133), kGyroTemp, F},
      {"Accel X", "g", I16(135), kAccel, F},
      {"Accel Y", "g", I16(137), kAccel, F},
      {"Accel Z", "g", I16(139), kAccel, F},
      {"Gyro Mag X", "Gauss", I16(141), kGyroMag, F},  // 50
      {"Gyro Mag Y", "Gauss", I16(143), kGyroMag, F},
      {"Gyro Mag Z", "Gauss", I16(145), kGyroMag, F},
      {"Sun Sensor A +X", "V", I16(147), kMilli, F},
      {"Sun Sensor B +X", "V", I16(149), kMilli, F},
      {"Sun Sensor +X", "V", U16(151), kMilli, F},  // 55
      {"Temperature +X", "C", U16(153), kLm20Millivolts, F},
      {"Sun Sensor A -X", "V", I16(155), kMilli, F},
      {"Sun Sensor B -X", "V", I16(157), kMilli, F},
      {"Sun Sensor -X", "V", U16(159), kMilli, F},
      {"Temperature -X", "C", U16(161), kLm20Millivolts, F},  // 60
      {"Sun Sensor A +Y", "V", I16(163), kMilli, F},
      {"Sun Sensor B +Y", "V", I16(165), kMilli, F},
      {"SunSensor +Y", "V", I16(167), kMilli, F},
      {"Temperature +Y", "C", U16(169), kLm20Millivolts, F},
      {"Sun Sensor A -Y", "V", I16(171), kMilli, F},  // 65
      {"Sun Sensor B -Y", "V", I16(173), kMilli, F},
      {"Sun Sensor -Y", "V", I16(175), kMilli, F},
      {"Temperature -Y", "C", U16(177), kLm20Millivolts, F},
      {"Sun Sensor A +Z", "V", I16(179), kMilli, F},
      {"Sun Sensor B +Z", "V", I16(181), kMilli, F},  // 70
      {"Sun Sensor +Z", "V", I16(183), kMilli, F},
      {"Temperature +Z", "C", U16(185), kLm20Millivolts, F},
      {"Sun Sensor A -Z", "V", I16(187), kMilli, F},
      {"vref B -Z", "V", I16(189), kMilli, F},
      {"Sun Sensor -Z", "V", I16(191), kMilli, F},  // 75
      {"Temperature -Z", "C", U16(193), kLm20Millivolts, F},
      {"PR", "", Bit(195, 0), kRaw, B},
      {"PIM", "", Bit(195, 1), kRaw, B},
      {"IDPU", "", Bit(195, 2), kRaw, B},
      {"ADB", "", Bit(195, 3), kRaw, B},  // 80
      {"PTB", "", Bit(195, 4), kRaw, B},
      {"SD Enable", "", Bit(195, 5), kRaw, B},
      {"MHX", "", Bit(195, 6), kRaw, B},
      {"UHF", "", Bit(195, 7), kRaw, B},
      {"Antenna Switch", "", Bit(196, 0), kRaw, B},  // 85
      {"Polarization Switch", "", Bit(196, 1), kRaw, B},
      {"ANT_DEP", "", Bit(196, 2), kRaw, B},
      {"SD_IDPU_SEL", "", Bit(196, 3), kRaw, B},
      {"SPI_F_SEL", "", Bit(196, 4), kRaw, B},
      {"CS_SD", "", Bit(196, 5), kRaw, B},  // 90
      {"OE_MHX", "", Bit(196, 6), kRaw, B},
      {"PPS_SEL", "", Bit(197, 0), kRaw, B},
      {"PTB_SEL_F", "", Bit(197, 1), kRaw, B},
      {"UHF_SEL_F", "", Bit(197, 2), kRaw, B},
      {"ADB_SEL_F", "", Bit(197, 3), kRaw, B},  // 95
      {"PIM_SEL_F", "", Bit(197, 4), kRaw, B},
      {"ADB_INT", "", Bit(197, 5), kRaw, B},
      {"PTB_INT", "", Bit(197, 6), kRaw, B},
      {"UHF_INT", "", Bit(197, 7), kRaw, B},
      {"Satellite Mode", "", Byte(198), kRaw, W},  // 100
      {"GPS Status", "", Byte(199), kRaw, W},
      {"Voltage +X", "V", Byte(200), kPanelVolts, F},
      {"Voltage +Y", "V", Byte(201), kPanelVolts, F},
      {"Voltage -Y", "V", Byte(202), kPanelVolts, F},
      {"Voltage -X", "V", Byte(203), kPanelVolts, F},  // 105
      {"EPS Out Reg Temp", "C", Byte(204), kLm20Byte, F},
      {"EPS Temperature 2", "C", Byte(205), kLm20Byte, F},
      {"EPS Temperature 3", "C", Byte(206), kLm20Byte, F},
      {"Batt Board Temp", "C", Byte(207), kLm20Byte, F},
      {"BB Temperature 2", "C", Byte(208), kLm20Byte, F},  // 110
      {"BB Temperature 3", "C", Byte(209), kLm20Byte, F},
      {"BB Temperature 4", "C", Byte(210), kLm20Byte, F},
      {"5V Voltage(BB)", "V", Byte(211), kByteVolts2, F},
      {"3.3 V Voltage (BB)", "V", Byte(212), kByteVolts, F},
      {"PTB Board Temp", "C", Byte(213), [](double x) { return 100 * (x * 16 / 1000) - 75; }, F},  // 115
      {"PTB 3.3V Voltage", "V", Byte(214), kByteVolts2, F},
      {"PTB Vbatt Voltage", "V", Byte(215), kByteVolts43, F},
      {"PTB Voltage Ref 1", "V", Byte(216), kByteVolts, F},
      {"GPS Antenna Temp 1", "C", Byte(217), kTimes16, F},
      {"GPS Antenna Temp 2", "C", Byte(218), kTimes16, F},  // 120
      {"UHF Board Temp", "C", Byte(219), kByteTemp, F},
      {"UHF 3.3V Voltage", "V", Byte(220), kByteVolts2, F},
      // Byte 221 is not decoded: this channel converts the same field as channel 20.
      {"Batt Voltage", "V", U16(73), [](double x) { return x * 4.333 / 1000; }, F},
      {"UHF Voltage Ref 1", "V", Byte(222), kByteVolts, F},
      {"ADB Board Temp", "C", Byte(223), kLm20Byte, F},  // 125
      {"ADB 3.3V Voltage", "V", Byte(224), kByteVolts, F},
      {"ADB 5V Voltage", "V", Byte(225), kByteVolts5033, F},
      {"ADB Periph Volt", "V", Byte(226), kByteVolts5033, F},
      {"IDPU Board Temp", "C", Byte(227), kByteTemp, F},
      {"IDPU Voltage Ref", "V", Byte(228), kByteVolts, F},  // 130
      {"IDPU 3.3V Voltage", "V", Byte(229), kByteVolts, F},
      {"IDPU Vbatt Voltage", "V", Byte(230), kTimes16, F},
      {"PXA Temperature", "C", Byte(231), kTimes16, F},
      {"PIM Board Temp", "C", Byte(232), kByteTemp, F},
      {"PIM Voltage Ref", "V", Byte(233), kByteVolts, F},  // 135
      {"PIM 3.3V Voltage", "V", Byte(234), kByteVolts2, F},
      {"PIM PYLD Voltage", "V", Byte(235), kByteVolts4, F},
      {"PIM FPGA Core Volt", "V", Byte(236), kByteVolts2, F},
      {"PR RF Board Temp", "C", Byte(237), kTimes2, F},
      {"PR LO Board Temp", "C", Byte(238), kTimes2, F},  // 140
      {"PR PS Board Temp", "C", Byte(239), kTimes2, F},
      {"PRV Batt Monitor", "V", Byte(240), [](double x) { return x * 0.016 * 7.34 / 2; }, F},
      {"PR 3.3V Monitor", "V", Byte(241), [](double x) { return x * 0.016 * 3.3 / 2; }, F},
      {"PR 5.0V Monitor", "V", Byte(242), [](double x) { return x * 0.016 * 5 / 2; }, F},
      {"PR TCXO Temp", "C", Byte(243), kRaw, F},  // 145
      {"PR Test Oscillator", "", Byte(244), kRaw, F},
      {"FCPU Temp Sensor", "C", Byte(245), kMilli, F},
      {"Command Queue", "cmds", U16(115), kRaw, W},  // 148
  }};
}();

constexpr const Channel& ChannelAt(int k) { return kChannels[static_cast<std::size_t>(k - 1)]; }

// The caption as the window's caption label holds it: padded with blanks to 19 characters,
// except "Accel Z", which has always been set without them.
std::string LabelCaption(int k);

namespace table_detail {
constexpr bool CaptionsFit() {
  for (const Channel& c : kChannels) {
    if (c.caption.empty() || c.caption.size() > kCaptionWidth || c.caption.back() == ' ') return false;
  }
  return true;
}
constexpr bool FieldsInsideBeacon() {
  for (const Channel& c : kChannels) {
    const int width =
        c.field.kind == FieldKind::kInt32 || c.field.kind == FieldKind::kUInt32 || c.field.kind == FieldKind::kFloat32 ? 4
        : c.field.kind == FieldKind::kUInt16 || c.field.kind == FieldKind::kInt16                                      ? 2
                                                                                                                       : 1;
    if (c.field.pos < 29 || c.field.pos + width - 1 > kBeaconLength || c.field.bit > 7) return false;
  }
  return true;
}
}  // namespace table_detail

static_assert(kChannels.size() == 148);
static_assert(table_detail::CaptionsFit());
static_assert(table_detail::FieldsInsideBeacon(), "the decode reads positions 29..245 only");
static_assert(ChannelAt(49).caption == "Accel Z");
static_assert(ChannelAt(22).caption.size() == kCaptionWidth && ChannelAt(86).caption.size() == kCaptionWidth);
static_assert(ChannelAt(123).field.pos == ChannelAt(20).field.pos);
static_assert(ChannelAt(148).field.pos == 115 && ChannelAt(34).field.kind == FieldKind::kFloat32);

}  // namespace qib2
