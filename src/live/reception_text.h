#pragma once
// What a reception says about itself in one line: the window's status line.

#include <QString>

#include "live/live_reception.h"

namespace qib2 {

// "no frame yet", "12 beacons in 15 frames", "no beacon yet: 4 frames, 4 of other stations", or
// for bytes that hold no frame at all "no frame yet, 2048 bytes outside any frame (is this a KISS
// port?)".
QString ReceptionCountText(const ReceptionStatus& status);

// "Connected to 127.0.0.1:8001, recording QIB2_20260310-142205.kss: 12 beacons in 15 frames",
// "127.0.0.1:8001: the TNC closed the connection, reconnecting in 4 s; ...", and so on.
QString ReceptionStatusText(const ReceptionStatus& status);

}  // namespace qib2
