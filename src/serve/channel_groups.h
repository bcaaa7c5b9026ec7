#pragma once
// The channels of a beacon in the groups the window shows them in: its four group boxes, then
// the pages of its tab container, each channel once, so that a page that lists every group
// lists all 148 channels the way an operator knows them from the window.

#include <string_view>
#include <vector>

namespace qib2 {

struct ChannelGroup {
  std::string_view title;
  bool on_window = false;  // one of the window's visible group boxes, not a tab page
  std::vector<int> channels;
};

const std::vector<ChannelGroup>& ChannelGroups();

}  // namespace qib2
