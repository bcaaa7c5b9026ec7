#pragma once
// Where the four controls of every index 0..149 stand: a row in one of the four group boxes, a
// row on a page of the never-visible tab container, or a spot right of the client area. The
// window builds its controls from this table and nothing else.

#include <QRect>
#include <array>
#include <cstdint>

#include "beacon/channel_table.h"

namespace qib2::ui {

inline constexpr int kFirstIndex = 0;
inline constexpr int kLastIndex = kChannelCount + 1;  // 149, a spare like 0
inline constexpr int kIndexCount = kLastIndex + 1;

// The widgets a control can sit on.
enum class Host : std::uint8_t {
  // The four group boxes, "Frame2".."Frame5" by their object names.
  kAdbBox,
  kCommunicationBox,
  kEpsBox,
  kFcpuBox,  // "FCPU / IDPU / PIM"
  kTabAdb,
  kTabCommPr,
  kTabEps,
  kTabFcpuIdpu,
  kTabPimPtb,
  kTabStatus,
  kOffWindow,  // the client area itself, right of its visible width
};
inline constexpr int kHostCount = static_cast<int>(Host::kOffWindow) + 1;

enum class Control : std::uint8_t { kOption, kCaption, kValue, kUnit };
inline constexpr int kControlKinds = 4;

struct ControlPlace {
  Host host = Host::kOffWindow;
  QRect rect;
};

using IndexPlaces = std::array<ControlPlace, kControlKinds>;

// The four controls of index 0..149, in the order of `Control`.
const std::array<IndexPlaces, kIndexCount>& ChannelPlaces();

// Channels with a row of their own inside a group box, top to bottom per box.
bool HasVisibleRow(int k);

// Caption texts of the tab container's six pages, in the order of Host::kTabAdb..kTabStatus.
inline constexpr std::array<const char*, 6> kTabCaptions = {"ADB", "Comm + PR", "EPS", "FCPU + IDPU", "PIM + PTB", "Status"};

}  // namespace qib2::ui
