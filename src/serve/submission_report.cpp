#include "serve/submission_report.h"

#include <algorithm>
#include <cstring>

#include "beacon/beacon_frame.h"
#include "beacon/beacon_selection.h"
#include "frames/kiss.h"
#include "frames/kiss_deframer.h"

namespace qib2 {

SubmittedReport ReportOf(const SidsSubmission& submission) {
  // A SiDS frame is the AX.25 frame without KISS framing: put back the command byte 0 a TNC
  // gives a received frame, and the buffer is what a capture's frame cut would have filled.
  FrameBuf frame_buf{};
  frame_buf[1] = 0;
  const qsizetype fits = std::min<qsizetype>(submission.frame.size(), kFrameBufPositions - 1);
  std::memcpy(frame_buf.data() + 2, submission.frame.constData(), static_cast<std::size_t>(fits));
  const CutFrame cut{1 + submission.frame.size()};
  if (!IsBeacon(frame_buf, cut)) return {std::nullopt, QStringLiteral("frame: not a QIB-2 beacon")};
  StationReport report;
  CopyBeaconFrame(frame_buf, report.frame);
  report.station = submission.station.callsign;
  report.latitude = submission.station.location.latitude;
  report.longitude = submission.station.location.longitude;
  report.received = submission.received;
  return {std::move(report), {}};
}

}  // namespace qib2
