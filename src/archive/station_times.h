#pragma once
// What one station heard, as it would share it: every beacon of an archive, each with the time
// that station first received it, where the archive knows one.

#include <QString>

#include "archive/archive.h"
#include "beacon/beacon_sink.h"

namespace qib2 {

// Hands every beacon of `archive` to `sink` in the window's order (FCPU time, ties in the order
// first heard), numbered from 1, with the earliest reception time of `station`, or none: another
// station's time is never given as this one's. Receptions stored without a station count as
// `station`'s, since they came from captures imported before a callsign was set. An archive that
// keeps no receptions (one not yet brought up to date) gives every beacon without a time.
// Returns why the beacons could not be read, or an empty text.
QString ReadStationTimes(Archive& archive, const QString& station, BeaconSink& sink);

}  // namespace qib2
