// The limits rules held to values worked out by hand: beacons whose decoded values sit just
// below, on and just above each threshold, persistence and late beacons, the whole-load summary,
// and the limits file with its errors.

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "beacon/channel_table.h"
#include "beacon/limit_summary.h"
#include "beacon/limits_file.h"
#include "load/capture_loader.h"
#include "support/fixtures.h"

namespace qib2 {
namespace {

using S = LimitState;

LimitsTable Limits(const std::string& text) {
  const LimitsParse parse = ParseLimits(text);
  EXPECT_EQ(parse.error_line, 0) << parse.error;
  return parse.limits;
}

// Channel 113 decodes byte 211 as byte * 0.032 V and channel 114 byte 212 as byte * 0.016 V: both
// exactly the double of the decimal text, so a byte lands on a threshold written in the file.
// Channel 56 decodes an LM20's millivolts at 153; 60000 mV is beyond the sensor: no value.
constexpr char kEdgeLimits[] =
    "113 3.2 3.84 4.8 5.44\n"
    "114 - - - 4\n"
    "56 -40 - - 85\n";

struct EdgeCase {
  int channel;
  int raw;  // the field's value
  LimitState state;
  double threshold;
};

const EdgeCase kEdges[] = {
    {113, 99, S::kRedLow, 3.2},
    {113, 100, S::kRedLow, 3.2},
    {113, 101, S::kYellowLow, 3.84},
    {113, 119, S::kYellowLow, 3.84},
    {113, 120, S::kYellowLow, 3.84},
    {113, 121, S::kOk, 0},
    {113, 149, S::kOk, 0},
    {113, 150, S::kYellowHigh, 4.8},
    {113, 151, S::kYellowHigh, 4.8},
    {113, 169, S::kYellowHigh, 4.8},
    {113, 170, S::kRedHigh, 5.44},
    {113, 171, S::kRedHigh, 5.44},
    {113, 0, S::kRedLow, 3.2},
    {113, 255, S::kRedHigh, 5.44},
    // Only a red high limit: nothing below it is out, however low.
    {114, 0, S::kOk, 0},
    {114, 249, S::kOk, 0},
    {114, 250, S::kRedHigh, 4},
    {114, 251, S::kRedHigh, 4},
    {56, 60000, S::kNoData, 0},
};

test::BeaconBytes EdgeBeacon(const EdgeCase& edge, int n) {
  test::BeaconBytes beacon;
  beacon.I32(29, 1'400'000'000 + n);
  if (edge.channel == 56) return beacon.U16(153, static_cast<std::uint16_t>(edge.raw));
  return beacon.Byte(edge.channel == 113 ? 211 : 212, static_cast<std::uint8_t>(edge.raw));
}

// The beacons of a capture file as a load hands them to its sinks.
void LoadFile(const QString& path, BeaconSink& sink) {
  CaptureLoader loader;
  BeaconSink* const sinks[] = {&sink};
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  loader.StartLoad();
  loader.Read(file, sinks);
}

TEST(LimitsTest, EachBeaconGetsTheStateOfItsValueAndTheThresholdItCrossed) {
  std::vector<test::BeaconBytes> beacons;
  for (std::size_t i = 0; i < std::size(kEdges); ++i) beacons.push_back(EdgeBeacon(kEdges[i], static_cast<int>(i)));
  test::TempDir dir;
  const QString capture = dir.Write(QStringLiteral("edges.kss"), test::Capture(beacons));

  LimitChecker checker(Limits(kEdgeLimits));
  std::size_t n = 0;
  BeaconCallback check([&](std::int64_t, const BeaconFrame& frame) {
    ASSERT_LT(n, std::size(kEdges));
    const EdgeCase& edge = kEdges[n++];
    const BeaconCheck& result = checker.Check(frame);
    EXPECT_FALSE(result.late);
    for (const ChannelCheck& c : result.channels) {
      if (c.channel != edge.channel) continue;
      SCOPED_TRACE("channel " + std::to_string(edge.channel) + " raw " + std::to_string(edge.raw));
      EXPECT_EQ(LimitStateName(c.own.state), std::string(LimitStateName(edge.state)));
      EXPECT_EQ(c.own.threshold, edge.threshold);
    }
  });
  LoadFile(capture, check);
  EXPECT_EQ(n, std::size(kEdges));
}

TEST(LimitsTest, ValuesAgainstThresholdsThatAreLeftOut) {
  struct Case {
    const char* line;
    double value;
    LimitState state;
  };
  const Case cases[] = {
      {"113 - 1 2 -", 1, S::kYellowLow},   {"113 - 1 2 -", 0.5, S::kYellowLow},
      {"113 - 1 2 -", 2, S::kYellowHigh},  {"113 - 1 2 -", 1.5, S::kOk},
      {"113 0 - - -", -1e300, S::kRedLow}, {"113 0 - - -", 1e300, S::kOk},
      {"113 - - - -", 1e300, S::kOk},      {"113 -1 - 2 -", -1, S::kRedLow},
      {"113 -1 - 2 -", 3, S::kYellowHigh}, {"113 -1 - 2 -", std::nan(""), S::kNoData},
  };
  for (const Case& c : cases) {
    const LimitsTable limits = Limits(c.line);
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_EQ(LimitStateName(Evaluate(c.value, limits[0]).state), std::string(LimitStateName(c.state)))
        << c.line << " with " << c.value;
  }
}

// Levels of channel 113 against "113 - - 5 6 P": o 4 V, y 5.5 V, r 6.5 V, n no value.
double Level(char level) {
  switch (level) {
    case 'y': return 5.5;
    case 'r': return 6.5;
    case 'n': return kNoValue;
    default: return 4;
  }
}

char Letter(LimitState s) {
  switch (s) {
    case S::kOk: return 'o';
    case S::kYellowHigh: return 'y';
    case S::kRedHigh: return 'r';
    default: return '?';
  }
}

TEST(LimitsTest, PersistenceAndLateBeacons) {
  struct Case {
    int persistence;
    std::string levels;
    std::vector<std::int32_t> times;  // FCPU times; empty: 1, 2, 3, ...
    std::string reported;             // after each beacon
    std::string late;                 // "L" where the beacon is late
  };
  const Case cases[] = {
      {1, "oyrro", {}, "oyrro", ""},
      {3, "oyyyooo", {}, "oooyyyo", ""},
      {3, "yyoyyoyy", {}, "oooooooo", ""},  // a run broken by an ok value starts again
      {2, "yryr", {}, "oooo", ""},          // a run is of one state: yellow and red take turns
      {2, "yrrooy", {}, "oorroo", ""},      // back to ok needs its run too
      {3, "ynyny", {}, "ooooy", ""},        // no value neither counts nor breaks a run
      {1, "ynno", {}, "yyyo", ""},          // no value keeps what was reported
      // A late beacon keeps its own state but neither changes the reported one...
      {1, "oro", {10, 5, 11}, "ooo", ".L."},
      // ...nor counts toward a run nor breaks one; the same time as the newest is not late.
      {2, "yoyy", {10, 9, 11, 11}, "ooyy", ".L.."},
      {2, "yyy", {10, 9, 8}, "ooo", ".LL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("persistence " + std::to_string(c.persistence) + ", levels " + c.levels);
    LimitChecker checker(Limits("113 - - 5 6 " + std::to_string(c.persistence)));
    std::string reported, late;
    BeaconRecord record;
    for (std::size_t i = 0; i < c.levels.size(); ++i) {
      record.FcpuTime = c.times.empty() ? static_cast<std::int32_t>(i + 1) : c.times[i];
      record.Value(113) = Level(c.levels[i]);
      const BeaconCheck& check = checker.Check(record);
      ASSERT_EQ(check.channels.size(), 1u);
      const ChannelCheck& channel = check.channels[0];
      // Each beacon's own state is its value's, late or not.
      EXPECT_EQ(channel.own.state, Evaluate(Level(c.levels[i]), checker.Limits()[0]).state);
      reported += Letter(channel.reported);
      late += check.late ? 'L' : '.';
    }
    EXPECT_EQ(reported, c.reported);
    if (!c.late.empty()) {
      EXPECT_EQ(late, c.late);
    }
  }
}

TEST(LimitsTest, SummaryOfALoad) {
  // Bytes of channel 113 ("113 3.2 3.84 4.8 5.44", persistence 1) and of channel 114 ("114 - -
  // 3.2 3.6 2": byte * 0.016) per beacon, with the FCPU time of each.
  struct Beacon {
    int b113, b114;
    std::int32_t time;
  };
  const Beacon beacons[] = {
      {130, 100, 1000},  // 1: all ok
      {151, 200, 1010},  // 2: 113 yellow high (4.832); 114 yellow (3.2), held back
      {130, 201, 1020},  // 3: 114 yellow again: now reported, and counted from here
      {99, 230, 1030},   // 4: 113 red low 3.168, 0.672 below 3.84; 114 red 3.68, held back (yellow reported)
      {170, 100, 1040},  // 5: 113 red high 5.44, only 0.64 above 4.8
      {151, 100, 1005},  // 6: late; 113 counts by its own value with persistence 1; 114 ok
      {130, 100, 1050},  // 7: all ok
  };
  std::vector<test::BeaconBytes> bytes;
  for (const Beacon& b : beacons) {
    bytes.push_back(test::BeaconBytes()
                        .I32(29, b.time)
                        .Byte(211, static_cast<std::uint8_t>(b.b113))
                        .Byte(212, static_cast<std::uint8_t>(b.b114)));
  }
  test::TempDir dir;
  const QString capture = dir.Write(QStringLiteral("summary.kss"), test::Capture(bytes));
  LimitSummary summary(Limits("113 3.2 3.84 4.8 5.44\n114 - - 3.2 3.6 2\n"));
  LoadFile(capture, summary);

  EXPECT_EQ(summary.Beacons(), 7);
  EXPECT_EQ(summary.LateBeacons(), 1);
  EXPECT_TRUE(summary.RedCrossed());
  const std::vector<LimitViolation> violations = summary.Violations();
  ASSERT_EQ(violations.size(), 2u);
  const LimitViolation& v113 = violations[0];
  EXPECT_EQ(v113.channel, 113);
  EXPECT_EQ(v113.first_beacon, 2);
  EXPECT_EQ(v113.first_fcpu_time, 1010);
  EXPECT_EQ(v113.last_beacon, 6);
  EXPECT_EQ(v113.last_fcpu_time, 1005);
  EXPECT_EQ(v113.count, 4);
  EXPECT_EQ(v113.worst_value, 3.168);
  EXPECT_EQ(v113.worst.state, S::kRedLow);
  EXPECT_EQ(v113.worst.threshold, 3.2);
  EXPECT_TRUE(v113.red);

  // Beacon 4's red value counts as out, but the persistence held the red state back.
  const LimitViolation& v114 = violations[1];
  EXPECT_EQ(v114.channel, 114);
  EXPECT_EQ(v114.first_beacon, 3);
  EXPECT_EQ(v114.last_beacon, 4);
  EXPECT_EQ(v114.count, 2);
  EXPECT_EQ(v114.worst_value, 3.68);
  EXPECT_FALSE(v114.red);

  LimitSummary quiet(Limits("113 - - - 6\n"));
  LoadFile(capture, quiet);
  EXPECT_TRUE(quiet.Violations().empty());
  EXPECT_FALSE(quiet.RedCrossed());
}

TEST(LimitsFileTest, ReadsWhatTheFormatAllows) {
  const LimitsParse parse = ParseLimits(
      "# supply rails\r\n"
      "\r\n"
      "  131\t2.97 3.135  3.465 3.63   # IDPU\r\n"
      "27 -40 - - 8.5e1 4\n"
      "4 - - - -");  // no line end at the end
  ASSERT_EQ(parse.error_line, 0) << parse.error;
  ASSERT_EQ(parse.limits.size(), 3u);
  EXPECT_EQ(parse.limits[0].channel, 4);  // by channel, whatever the order in the file
  EXPECT_FALSE(parse.limits[0].red_low || parse.limits[0].yellow_low || parse.limits[0].yellow_high || parse.limits[0].red_high);
  const ChannelLimits& fcpu = parse.limits[1];
  EXPECT_EQ(fcpu.channel, 27);
  EXPECT_EQ(fcpu.red_low, -40.0);
  EXPECT_FALSE(fcpu.yellow_low);
  EXPECT_FALSE(fcpu.yellow_high);
  EXPECT_EQ(fcpu.red_high, 85.0);
  EXPECT_EQ(fcpu.persistence, 4);
  const ChannelLimits& idpu = parse.limits[2];
  EXPECT_EQ(idpu.channel, 131);
  EXPECT_EQ(idpu.red_low, 2.97);
  EXPECT_EQ(idpu.yellow_low, 3.135);
  EXPECT_EQ(idpu.yellow_high, 3.465);
  EXPECT_EQ(idpu.red_high, 3.63);
  EXPECT_EQ(idpu.persistence, 1);

  EXPECT_TRUE(ParseLimits("").limits.empty());
  EXPECT_EQ(ParseLimits("# nothing but comments\n\n").error_line, 0);
}

TEST(LimitsFileTest, RefusesWhatIsWrongWithItsLineNumber) {
  struct Case {
    std::string text;
    int line;
    std::string message;  // part of the message
  };
  const Case cases[] = {
      {"3 0 1 2 3", 1, "channel 3 has no limits: channels 4 to 148"},
      {"# a comment\n\n149 0 1 2 3", 3, "channel 149 has no limits"},
      {"x 0 1 2 3", 1, "\"x\" is not a channel number"},
      {"113.5 0 1 2 3", 1, "\"113.5\" is not a channel number"},
      {"113 0 1 2 3\n114 - - - 1\n113 - - - 2", 3, "channel 113 again: it has limits on line 1"},
      {"113 0 2 1 3", 1, "thresholds out of order"},
      {"113 0 1 1 3", 1, "thresholds out of order"},  // equal thresholds: one state could never show
      {"113 3 - - 2", 1, "thresholds out of order"},
      {"113 - 5 - 4", 1, "thresholds out of order"},
      {"113 3,135 - - -", 1, "\"3,135\" is not a number"},  // a decimal comma is not read
      {"113 1.2.3 - - -", 1, "\"1.2.3\" is not a number"},
      {"113 - nan - -", 1, "\"nan\" is not a number"},
      {"113 - - inf -", 1, "\"inf\" is not a number"},
      {"113 - - - 5V", 1, "\"5V\" is not a number"},
      {"113 - - - 5 0", 1, "persistence \"0\" is not a whole number of beacons from 1"},
      {"113 - - - 5 -2", 1, "persistence \"-2\""},
      {"113 - - - 5 1.5", 1, "persistence \"1.5\""},
      {"113 - - - 5 99999999999999999999", 1, "persistence \"99999999999999999999\""},
      {"113 - - -", 1, "too few fields"},
      {"\n113", 2, "too few fields"},
      {"113 - - - 5 1 1", 1, "too many fields"},
      {"113 - - - 5 # 1 1 1 1 1", 0, ""},                                        // a comment is no field
      {"113 - - - " + std::string(200, '9') + "x", 1, "...\" is not a number"},  // a long field is cut
  };
  for (const Case& c : cases) {
    const LimitsParse parse = ParseLimits(c.text);
    EXPECT_EQ(parse.error_line, c.line) << c.text;
    EXPECT_NE(parse.error.find(c.message), std::string::npos) << c.text << ": " << parse.error;
    if (c.line != 0) {
      EXPECT_TRUE(parse.limits.empty()) << c.text;
    }
    EXPECT_LT(parse.error.size(), 200u) << c.text;
  }
}

// The shipped limits: every rail whose caption names 3.3 V or 5 V has yellow at 5 % and red at
// 10 % from it, every line says where its thresholds come from, and the file reads.
TEST(LimitsFileTest, ShippedLimitsFollowTheirCaptions) {
  QFile file(QStringLiteral(QIB2_SOURCE_DIR "/samples/qib2.limits"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string text = file.readAll().toStdString();
  const LimitsParse parse = ParseLimits(text);
  ASSERT_EQ(parse.error_line, 0) << parse.error;

  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (line.empty() || line[0] == '#') continue;
    EXPECT_NE(line.find("# "), std::string::npos) << "no comment says where these come from: " << line;
  }

  const std::regex rail(R"((^|[^0-9.])(3\.3|5|5\.0) ?V)");
  int rails = 0;
  for (const ChannelLimits& limits : parse.limits) {
    const Channel& channel = ChannelAt(limits.channel);
    const std::string caption(channel.caption);
    std::smatch match;
    if (channel.unit == "V" && std::regex_search(caption, match, rail)) {
      ++rails;
      const double nominal = std::stod(match[2].str());
      SCOPED_TRACE(caption);
      ASSERT_TRUE(limits.red_low && limits.yellow_low && limits.yellow_high && limits.red_high);
      EXPECT_NEAR(*limits.red_low, nominal * 0.90, 1e-12);
      EXPECT_NEAR(*limits.yellow_low, nominal * 0.95, 1e-12);
      EXPECT_NEAR(*limits.yellow_high, nominal * 1.05, 1e-12);
      EXPECT_NEAR(*limits.red_high, nominal * 1.10, 1e-12);
    } else if (channel.unit == "C") {
      SCOPED_TRACE(caption);
      EXPECT_EQ(limits.red_low, -40.0);
      EXPECT_EQ(limits.red_high, 85.0);
      EXPECT_FALSE(limits.yellow_low || limits.yellow_high);
    } else {
      ADD_FAILURE() << "channel " << limits.channel << " " << caption << " has limits from nowhere";
    }
  }
  // Every voltage channel named after a rail has its line.
  int named_rails = 0;
  for (int k = kFirstValueChannel; k <= kChannelCount; ++k) {
    const std::string caption(ChannelAt(k).caption);
    if (ChannelAt(k).unit == "V" && std::regex_search(caption, rail)) ++named_rails;
  }
  EXPECT_EQ(rails, named_rails);
}

}  // namespace
}  // namespace qib2
