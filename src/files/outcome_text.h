#pragma once
// How both programs word what became of a file they wrote, so that the window's status line, the
// import summary and the batch command's lines read alike.

#include <QString>
#include <cstdint>

#include "files/atomic_file.h"

namespace qib2 {

// "PATH not written: WHY".
QString NotWrittenText(const WriteOutcome& outcome);

// The batch command's line for one capture, without its line end: "PATH: N beacons in M frames,
// CSV written to CSV", or "..., CSV not written" (the reason goes elsewhere).
QString CaptureLineText(const QString& capture, std::int64_t beacons, std::int64_t frames, const WriteOutcome& csv);

}  // namespace qib2
