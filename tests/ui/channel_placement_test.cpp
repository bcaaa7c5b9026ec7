#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "serve/channel_groups.h"
#include "ui/channel_placement.h"

namespace qib2::ui {
namespace {

const ControlPlace& PlaceOf(int i, Control c) {
  return ChannelPlaces()[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
}

TEST(ChannelPlacementTest, EveryControlHasItsOwnSpotOnItsHost) {
  // A channel listed twice, or not at all, shows up here as an empty rectangle or a shared spot.
  // (Value boxes are 19 px high in rows 16 px apart, so neighbouring rows may touch.)
  for (int host = 0; host < kHostCount; ++host) {
    std::vector<std::pair<QPoint, std::string>> taken;
    for (int i = kFirstIndex; i <= kLastIndex; ++i) {
      for (int c = 0; c < kControlKinds; ++c) {
        const ControlPlace& place = PlaceOf(i, static_cast<Control>(c));
        ASSERT_FALSE(place.rect.isEmpty()) << "index " << i << " control " << c;
        if (static_cast<int>(place.host) != host) continue;
        const std::string name = std::to_string(i) + "/" + std::to_string(c);
        for (const auto& [spot, other] : taken) {
          EXPECT_NE(spot, place.rect.topLeft()) << name << " stands on " << other;
        }
        taken.emplace_back(place.rect.topLeft(), name);
      }
    }
  }
}

TEST(ChannelPlacementTest, FiftyFiveChannelsHaveARowInAGroupBox) {
  int rows = 0;
  for (int k = 1; k <= kChannelCount; ++k) rows += HasVisibleRow(k);
  EXPECT_EQ(rows, 55);
  EXPECT_FALSE(HasVisibleRow(0));
  EXPECT_FALSE(HasVisibleRow(1));
}

struct RowCase {
  int channel;
  Host host;
  int left;
  int top;
};

TEST(ChannelPlacementTest, RowsStandWhereTheBoxesPutThem) {
  const RowCase cases[] = {
      {38, Host::kAdbBox, 8, 24},
      {40, Host::kAdbBox, 536, 24},
      {46, Host::kAdbBox, 536, 72},
      {56, Host::kAdbBox, 8, 96},  // the extra 8 px gap before the temperature rows
      {76, Host::kAdbBox, 536, 112},
      {31, Host::kCommunicationBox, 8, 24},
      {121, Host::kCommunicationBox, 8, 152},
      {122, Host::kCommunicationBox, 8, 248},
      {10, Host::kEpsBox, 16, 24},
      {114, Host::kEpsBox, 16, 248},
      {27, Host::kFcpuBox, 8, 24},
      {129, Host::kFcpuBox, 8, 72},
      {5, Host::kFcpuBox, 8, 200},
  };
  for (const RowCase& row : cases) {
    SCOPED_TRACE(row.channel);
    EXPECT_EQ(PlaceOf(row.channel, Control::kOption).host, row.host);
    EXPECT_EQ(PlaceOf(row.channel, Control::kOption).rect, QRect(row.left, row.top, 17, 17));
    EXPECT_EQ(PlaceOf(row.channel, Control::kCaption).rect, QRect(row.left + 24, row.top, 97, 17));
    EXPECT_EQ(PlaceOf(row.channel, Control::kValue).rect, QRect(row.left + 128, row.top, 49, 19));
    EXPECT_EQ(PlaceOf(row.channel, Control::kUnit).rect.topLeft(), QPoint(row.left + 184, row.top));
  }
}

TEST(ChannelPlacementTest, TheDateTimeBoxStandsAloneAndItsChannelsOtherControlsAreHidden) {
  EXPECT_EQ(PlaceOf(1, Control::kValue).host, Host::kFcpuBox);
  EXPECT_EQ(PlaceOf(1, Control::kValue).rect, QRect(8, 240, 241, 26));
  EXPECT_EQ(PlaceOf(1, Control::kCaption).host, Host::kTabFcpuIdpu);
  EXPECT_EQ(PlaceOf(2, Control::kValue).host, Host::kTabPimPtb);
  EXPECT_EQ(PlaceOf(2, Control::kCaption).host, Host::kTabPimPtb);
  for (const Control c : {Control::kOption, Control::kUnit}) {
    EXPECT_EQ(PlaceOf(1, c).host, Host::kOffWindow);
    EXPECT_EQ(PlaceOf(2, c).host, Host::kOffWindow);
  }
  EXPECT_EQ(PlaceOf(0, Control::kValue).host, Host::kOffWindow);
  EXPECT_EQ(PlaceOf(149, Control::kValue).host, Host::kTabCommPr);
}

// The dashboard lists the channels in the window's groups: each group is the host of its channels'
// value boxes, and reads as the window does: a box row by row, left to right within a row; a tab
// page down its columns of 24 rows.
TEST(ChannelPlacementTest, TheDashboardsGroupsAreTheWindowsHosts) {
  const auto host_of = [](const ChannelGroup& group) {
    if (group.on_window) {
      if (group.title == "ADB") return Host::kAdbBox;
      if (group.title == "Communication") return Host::kCommunicationBox;
      if (group.title == "EPS") return Host::kEpsBox;
      return Host::kFcpuBox;
    }
    for (std::size_t page = 0; page < kTabCaptions.size(); ++page) {
      if (group.title == kTabCaptions[page]) return static_cast<Host>(static_cast<int>(Host::kTabAdb) + static_cast<int>(page));
    }
    return Host::kOffWindow;
  };
  std::vector<int> listed(kChannelCount + 1, 0);
  for (const ChannelGroup& group : ChannelGroups()) {
    const Host host = host_of(group);
    ASSERT_NE(host, Host::kOffWindow) << group.title;
    for (std::size_t i = 0; i < group.channels.size(); ++i) {
      const int k = group.channels[i];
      ASSERT_GE(k, 1);
      ASSERT_LE(k, kChannelCount);
      ++listed[static_cast<std::size_t>(k)];
      const ControlPlace& value = PlaceOf(k, Control::kValue);
      EXPECT_EQ(value.host, host) << "channel " << k << " in " << group.title;
      if (i == 0) continue;
      const QPoint before = PlaceOf(group.channels[i - 1], Control::kValue).rect.topLeft();
      const QPoint here = value.rect.topLeft();
      const bool in_order = group.on_window ? before.y() < here.y() || (before.y() == here.y() && before.x() < here.x())
                                            : before.x() < here.x() || (before.x() == here.x() && before.y() < here.y());
      EXPECT_TRUE(in_order) << "channel " << k << " after " << group.channels[i - 1] << " in " << group.title;
    }
  }
  for (int k = 1; k <= kChannelCount; ++k) EXPECT_EQ(listed[static_cast<std::size_t>(k)], 1) << "channel " << k;
}

}  // namespace
}  // namespace qib2::ui
