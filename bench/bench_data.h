#pragma once
// Inputs the benchmarks share, all made by the capture generator so that every run measures the
// same bytes: a capture in memory, the beacon frames cut from it, and their decoded records.

#include <QLocale>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/kiss.h"
#include "store/beacon_record.h"

namespace qib2::bench {

// A generated capture: about 20% frames of other stations, escapes, realistic values.
const std::string& Capture(std::int64_t beacons);
// The frame buffer after each beacon of the 10,000-beacon capture was cut.
const std::vector<FrameBuf>& BeaconFrames();
const std::vector<BeaconRecord>& Records();

// Locales the texts are measured in, by a benchmark argument 0, 1 or 2.
QLocale LocaleByIndex(std::int64_t index);
const char* LocaleName(std::int64_t index);

}  // namespace qib2::bench
