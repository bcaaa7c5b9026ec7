#include "beacon/channel_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace qib2 {
namespace {

TEST(ChannelTableTest, CaptionLabelsArePaddedTo19ExceptAccelZ) {
  for (int k = 1; k <= kChannelCount; ++k) {
    const std::string label = LabelCaption(k);
    if (k == 49) {
      EXPECT_EQ(label, "Accel Z");
    } else {
      EXPECT_EQ(label.size(), 19u) << k;
      EXPECT_EQ(label.substr(0, ChannelAt(k).caption.size()), ChannelAt(k).caption);
    }
  }
  EXPECT_EQ(LabelCaption(22), "Solar Connector Cur");
  EXPECT_EQ(LabelCaption(86), "Polarization Switch");
  EXPECT_EQ(LabelCaption(38), "PNI Mag X          ");
}

TEST(ChannelTableTest, UnitsAreEmptyExactlyForStatusChannels) {
  std::set<int> empty;
  for (int k = 1; k <= kChannelCount; ++k) {
    if (ChannelAt(k).unit.empty()) empty.insert(k);
  }
  std::set<int> expected{4, 5, 146};
  for (int k = 77; k <= 101; ++k) expected.insert(k);
  EXPECT_EQ(empty, expected);
  const std::set<std::string_view> known{"s", "mA", "V", "C", "cmds", "dBm", "packets", "bytes", "Gauss", "deg/sec", "g", ""};
  for (const Channel& c : kChannels) EXPECT_TRUE(known.count(c.unit)) << c.caption;
}

TEST(ChannelTableTest, DisplayKinds) {
  const std::set<int> whole{4, 5, 27, 30, 31, 32, 34, 35, 36, 37, 100, 101, 148};
  for (int k = 4; k <= kChannelCount; ++k) {
    const DisplayKind expected = (k >= 77 && k <= 99) ? DisplayKind::kFlag
                                 : whole.count(k)     ? DisplayKind::kWhole
                                                      : DisplayKind::kFixed2;
    EXPECT_EQ(ChannelAt(k).display, expected) << k;
  }
}

TEST(ChannelTableTest, Lm20TemperatureEnds) {
  EXPECT_NEAR(Lm20Temperature(0), 154.07, 0.005);
  EXPECT_NEAR(Lm20Temperature(255 * 16 / 1000.0), -207.19, 0.005);
  EXPECT_NEAR(Lm20Temperature(10.385), -1475.62, 0.005);
  EXPECT_TRUE(std::isnan(Lm20Temperature(10.386)));
}

}  // namespace
}  // namespace qib2
