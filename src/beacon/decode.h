#pragma once
// Turns a beacon's bytes into its channel values.

#include "beacon/beacon_frame.h"
#include "beacon/beacon_record.h"
#include "frames/kiss.h"

namespace qib2 {

// Fills every channel of `record` from the beacon in `frame_buf`. The record is written whole:
// no channel keeps a value of an earlier beacon.
void DecodeBeacon(const FrameBuf& frame_buf, BeaconRecord& record);
// The same from the beacon's stored bytes.
void DecodeBeacon(const BeaconFrame& frame, BeaconRecord& record);

// Channel k = 4..148 alone, exactly as DecodeBeacon fills it: what a chart of one channel reads.
using ChannelDecoder = double (*)(const BeaconFrame& frame);
ChannelDecoder ChannelDecoderFor(int k);

// The FCPU clock (channel 1) alone.
std::int32_t DecodeFcpuTime(const BeaconFrame& frame);

}  // namespace qib2
