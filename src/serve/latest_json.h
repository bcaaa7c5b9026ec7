#pragma once
// The newest beacon as the dashboard and scripts read it: every channel with the window's caption,
// text and unit, its limit state, the groups the window shows them in, and who heard it when.

#include <QByteArray>
#include <vector>

#include "archive/archive_receptions.h"
#include "beacon/beacon_record.h"
#include "beacon/limits.h"
#include "texts/text_formats.h"

namespace qib2 {

// The JSON of `record`, with `limits` for the states (channels without limits are "none").
QByteArray LatestJson(const BeaconRecord& record, const std::vector<BeaconReception>& receptions, const LimitsTable& limits,
                      const TextFormats& formats);
// The JSON of an archive that holds no beacon yet.
QByteArray NoBeaconJson();

// An FCPU count as the API writes a time: ISO 8601 in UTC, "2013-03-10T14:22:05Z".
QString FcpuIso(std::int64_t fcpu_time);

}  // namespace qib2
