#include "serve/channel_groups.h"

namespace qib2 {

const std::vector<ChannelGroup>& ChannelGroups() {
  // A box's rows read left to right, then down, as its columns stand side by side; a tab page
  // down its columns. The FCPU date-time box stands below the rows of its group box.
  static const std::vector<ChannelGroup> groups = {
      {"ADB", true, {38, 39, 40, 41, 42, 43, 50, 51, 52, 44, 45, 46, 56, 64, 72, 60, 68, 76}},
      {"Communication", true, {31, 32, 33, 34, 35, 36, 37, 121, 123, 124, 6, 7, 122}},
      {"EPS", true, {10, 12, 13, 14, 15, 16, 17, 102, 103, 104, 105, 106, 109, 113, 114}},
      {"FCPU / IDPU / PIM", true, {27, 148, 129, 134, 115, 23, 25, 4, 5, 1}},
      {"ADB", false, {18, 19, 47, 48, 49, 53, 54, 55, 57, 58, 59, 61, 62, 63, 65, 66, 67, 69, 70, 71, 73, 74, 75, 126, 127, 128}},
      {"Comm + PR", false, {107, 108, 125, 135, 136, 137, 138, 142, 143, 144, 145, 146, 147}},
      {"EPS", false, {8, 26, 110, 111, 112}},
      {"FCPU + IDPU", false, {20, 21, 22, 28, 29, 30, 130, 131, 132, 133}},
      {"PIM + PTB", false, {3, 9, 11, 24, 116, 117, 118, 119, 120, 139, 140, 141, 2}},
      {"Status", false, {77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101}},
  };
  return groups;
}

}  // namespace qib2
