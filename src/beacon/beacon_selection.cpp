#include "beacon/beacon_selection.h"

#include <string>

#include "beacon/beacon_frame.h"
#include "frames/ax25.h"

namespace qib2 {

bool IsBeacon(const FrameBuf& frame_buf, const CutFrame& frame) {
  if (frame.length < kBeaconLength) return false;
  if (frame_buf[1] == kKissCommandNotBeacon) return false;
  return SourceCallsign(frame_buf).find(kBeaconCallsignWord) != std::string::npos;
}

FrameKind ClassifyFrame(const FrameBuf& frame_buf, const CutFrame& frame) {
  if (SourceCallsign(frame_buf).find(kBeaconCallsignWord) == std::string::npos) return FrameKind::kOtherStation;
  if (frame_buf[1] == kKissCommandNotBeacon) return FrameKind::kCommand9;
  if (frame.length < kBeaconLength) return FrameKind::kTooShort;
  return FrameKind::kBeacon;
}

}  // namespace qib2
