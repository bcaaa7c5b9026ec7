#pragma once
// Inputs the benchmarks share, all made by the capture generator so that every run measures the
// same bytes: a capture in memory, the beacons cut from it, and their decoded records.

#include <QLocale>
#include <cstdint>
#include <string>
#include <vector>

#include "beacon/beacon_frame.h"
#include "beacon/beacon_record.h"
#include "frames/kiss.h"

namespace qib2::bench {

// A generated capture: about 20% frames of other stations, escapes, realistic values.
const std::string& Capture(std::int64_t beacons);
// Each beacon of the 10,000-beacon capture as the loader hands it to its sinks (the store keeps
// these bytes, the CSV workers decode them).
const std::vector<BeaconFrame>& BeaconFrames();
// The frame buffer right after each of those beacons was cut.
const std::vector<FrameBuf>& BeaconBuffers();
const std::vector<BeaconRecord>& Records();

// Locales the texts are measured in, by a benchmark argument 0, 1 or 2.
QLocale LocaleByIndex(std::int64_t index);
const char* LocaleName(std::int64_t index);

}  // namespace qib2::bench
