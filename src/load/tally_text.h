#pragma once
// One line that says what a load found, for the window's status line and `qib2-decode --summary`.

#include <QString>

#include "load/capture_loader.h"

namespace qib2 {

// "300 beacons, 91 frames of other stations, 7 command-9 frames, 0 frames too short for a beacon,
// 0 bytes outside any frame", then ", a frame cut off by the end of the file" when there was one.
QString TallyText(const FrameTally& tally);

}  // namespace qib2
