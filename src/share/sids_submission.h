#pragma once
// What a telemetry server makes of one submission: the fields of the form POST SidsFormBody
// writes (or the same fields in a query string, as some clients send them), each checked, since
// anyone on the internet can send anything. Either a submission to store or the reason, in words
// the sender can act on.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "frames/kiss_timestamp.h"
#include "share/sids_form.h"

namespace qib2 {

// An AX.25 frame has at least two addresses of 7 bytes, a control byte and a protocol byte; none
// of a satellite's beacons comes near the longest a KISS buffer takes.
inline constexpr qsizetype kSidsShortestFrame = 16;
inline constexpr qsizetype kSidsLongestFrame = 512;

struct SidsSubmission {
  ShareStation station;  // callsign, place and the satellite as the sender gave them
  QByteArray frame;
  ReceptionTime received{};
};

struct ParsedSubmission {
  std::optional<SidsSubmission> submission;
  QString error;  // why there is none: "noradID: 12345 is not this server's satellite (99999)", ...
};

// `form` is an application/x-www-form-urlencoded text (a body, or a URL's query without '?').
// Every field must appear once: noradID (equal to `norad_id`), source (a callsign), timestamp
// (ISO 8601 in UTC: "Z" or "+00:00", with or without fractions of a second), frame (hexadecimal),
// and the place as `longitude`/`latitude` in either form clients use ("8.95564E" or "8.95564",
// "49.73145N" or "49.73145"); `locator` may be "longLat". Other fields are ignored. Text that is
// not UTF-8 is refused.
ParsedSubmission ParseSidsSubmission(const QByteArray& form, std::int64_t norad_id);

}  // namespace qib2
