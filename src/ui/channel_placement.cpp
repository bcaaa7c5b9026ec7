#include "ui/channel_placement.h"

#include <vector>

namespace qib2::ui {
namespace {

constexpr int kFirstRowTop = 24;
constexpr int kRowPitch = 16;
constexpr int kTabRowTop = 8;
constexpr int kTabRowsPerColumn = 24;
constexpr int kTabColumnPitch = 256;
// Left edge of the rows that stand on the client area beyond its visible 802 px.
constexpr int kOffWindowLeft = 820;

constexpr std::uint8_t Bit(Control c) { return static_cast<std::uint8_t>(1U << static_cast<unsigned>(c)); }
constexpr std::uint8_t kWholeRow = 0x0F;

struct Row {
  int index;  // 0 leaves the row empty in a group box
  std::uint8_t controls = kWholeRow;
};

struct BoxColumn {
  Host host;
  int left;
  std::vector<int> channels;  // top to bottom, 0 = an empty row
  int gap_from_row = -1;      // rows from this one on stand 8 px lower
};

const std::vector<BoxColumn>& BoxColumns() {
  static const std::vector<BoxColumn> columns = {
      {Host::kAdbBox, 8, {38, 41, 50, 44, 56, 60}, 4},
      {Host::kAdbBox, 272, {39, 42, 51, 45, 64, 68}, 4},
      {Host::kAdbBox, 536, {40, 43, 52, 46, 72, 76}, 4},
      {Host::kCommunicationBox, 8, {31, 32, 33, 34, 35, 36, 37, 0, 121, 123, 124, 0, 6, 7, 122}},
      {Host::kEpsBox, 16, {10, 12, 13, 14, 15, 16, 17, 102, 103, 104, 105, 106, 109, 113, 114}},
      {Host::kFcpuBox, 8, {27, 148, 0, 129, 134, 115, 0, 23, 25, 0, 4, 5}},
  };
  return columns;
}

struct TabPage {
  Host host;
  std::vector<Row> rows;
};

std::vector<Row> Rows(std::initializer_list<int> indices) {
  std::vector<Row> rows;
  for (const int i : indices) rows.push_back({i});
  return rows;
}

std::vector<Row> StatusRows() {
  std::vector<Row> rows;
  for (int k = 77; k <= 101; ++k) rows.push_back({k});
  return rows;
}

const std::vector<TabPage>& TabPages() {
  static const std::vector<TabPage> pages = [] {
    std::vector<TabPage> p;
    p.push_back({Host::kTabAdb, Rows({18, 19, 47, 48, 49, 53, 54, 55, 57, 58, 59,  61,  62,
                                      63, 65, 66, 67, 69, 70, 71, 73, 74, 75, 126, 127, 128})});
    p.push_back({Host::kTabCommPr, Rows({107, 108, 125, 135, 136, 137, 138, 142, 143, 144, 145, 146, 147, 149})});
    p.push_back({Host::kTabEps, Rows({8, 26, 110, 111, 112})});
    p.push_back({Host::kTabFcpuIdpu, Rows({20, 21, 22, 28, 29, 30, 130, 131, 132, 133})});
    p.back().rows.push_back({1, Bit(Control::kCaption)});
    p.push_back({Host::kTabPimPtb, Rows({3, 9, 11, 24, 116, 117, 118, 119, 120, 139, 140, 141})});
    p.back().rows.push_back({2, static_cast<std::uint8_t>(Bit(Control::kCaption) | Bit(Control::kValue))});
    p.push_back({Host::kTabStatus, StatusRows()});
    // The date-time box of channel 1 stands alone in Frame5; its other controls and those of
    // channel 2 have no row anywhere, so they wait beside the spare index 0.
    p.push_back({Host::kOffWindow,
                 {{0},
                  {1, static_cast<std::uint8_t>(Bit(Control::kOption) | Bit(Control::kUnit))},
                  {2, static_cast<std::uint8_t>(Bit(Control::kOption) | Bit(Control::kUnit))}}});
    return p;
  }();
  return pages;
}

std::array<QRect, kControlKinds> RowRects(int left, int top) {
  return {QRect(left, top, 17, 17), QRect(left + 24, top, 97, 17), QRect(left + 128, top, 49, 19),
          QRect(left + 184, top, 49, 17)};
}

void PlaceRow(std::array<IndexPlaces, kIndexCount>& places, Host host, int left, int top, const Row& row) {
  const auto rects = RowRects(left, top);
  for (int c = 0; c < kControlKinds; ++c) {
    if (row.controls & Bit(static_cast<Control>(c))) {
      places[static_cast<std::size_t>(row.index)][static_cast<std::size_t>(c)] = {host, rects[static_cast<std::size_t>(c)]};
    }
  }
}

}  // namespace

const std::array<IndexPlaces, kIndexCount>& ChannelPlaces() {
  static const std::array<IndexPlaces, kIndexCount> places = [] {
    std::array<IndexPlaces, kIndexCount> p{};
    for (const BoxColumn& column : BoxColumns()) {
      for (int r = 0; r < static_cast<int>(column.channels.size()); ++r) {
        const int k = column.channels[static_cast<std::size_t>(r)];
        if (k == 0) continue;
        const int gap = column.gap_from_row >= 0 && r >= column.gap_from_row ? 8 : 0;
        PlaceRow(p, column.host, column.left, kFirstRowTop + r * kRowPitch + gap, {k});
      }
    }
    p[1][static_cast<std::size_t>(Control::kValue)] = {Host::kFcpuBox, QRect(8, 240, 241, 26)};

    for (const TabPage& page : TabPages()) {
      const bool off_window = page.host == Host::kOffWindow;
      for (int n = 0; n < static_cast<int>(page.rows.size()); ++n) {
        const int left = off_window ? kOffWindowLeft : 8 + (n / kTabRowsPerColumn) * kTabColumnPitch;
        const int top = off_window ? kFirstRowTop + n * kRowPitch : kTabRowTop + (n % kTabRowsPerColumn) * kRowPitch;
        PlaceRow(p, page.host, left, top, page.rows[static_cast<std::size_t>(n)]);
      }
    }
    return p;
  }();
  return places;
}

bool HasVisibleRow(int k) {
  for (const BoxColumn& column : BoxColumns()) {
    for (const int channel : column.channels) {
      if (channel == k && k != 0) return true;
    }
  }
  return false;
}

}  // namespace qib2::ui
