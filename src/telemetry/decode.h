#pragma once

#include "capture/kiss.h"
#include "store/beacon_record.h"

namespace qib2 {

// Fills every channel of `record` from the beacon in `frame_buf`. The record is written whole:
// no channel keeps a value of an earlier beacon.
void DecodeBeacon(const FrameBuf& frame_buf, BeaconRecord& record);

}  // namespace qib2
