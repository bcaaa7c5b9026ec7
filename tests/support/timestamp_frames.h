#pragma once
// Taking timestamp frames back out of a recording, to compare it with the bytes that were sent.

#include <chrono>
#include <string>

#include "frames/kiss_timestamp.h"

namespace qib2::test {

// `recording` without every timestamp frame (FEND, command 9, 8 bytes as KISS escapes them, FEND)
// whose time lies in [from, to]. A capture of generated frames holds no such run: eight bytes that
// read as a time of the test run are not what a generator of beacons and noise produces.
std::string WithoutTimestampFrames(const std::string& recording, ReceptionTime from, ReceptionTime to);

// The clock as a live reception stamps frames with it.
inline ReceptionTime NowMs() { return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

}  // namespace qib2::test
