#pragma once
// Reading an archive back: every beacon in FCPU-time order (ties in the order first heard), into
// any sink (the window's store), or into a CSV with exactly the capture CSV's header and lines.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_integrity.h"
#include "beacon/beacon_sink.h"
#include "files/atomic_file.h"
#include "texts/text_formats.h"

namespace qib2 {

// FCPU times from..to, both included; an open end has no bound.
struct FcpuRange {
  std::optional<std::int32_t> from;
  std::optional<std::int32_t> to;
};

// An FCPU date-time in UTC, ISO 8601: "2013-03-10T14:22:05", "2013-03-10 14:22:05", "2013-03-10"
// (midnight), with an optional "Z". Nothing when the text is none, or outside the FCPU clock.
std::optional<std::int32_t> ParseFcpuDateTime(const QString& text);

struct ArchiveRead {
  std::int64_t beacons = 0;  // handed on: whole ones only
  QString error;             // why the read ended early
  std::vector<DamagedBeacon> damaged;  // beacons whose bytes no longer match their key: left out
};

// Hands the whole beacons in `range` to `sink`, numbered from 1, and names the damaged ones.
// `keep_going` is asked every few thousand beacons; false stops the read.
ArchiveRead ReadArchive(Archive& archive, const FcpuRange& range, BeaconSink& sink,
                        const std::function<bool(std::int64_t)>& keep_going = {});

struct ArchiveExport {
  std::int64_t beacons = 0;
  WriteOutcome csv;
  std::vector<DamagedBeacon> damaged;  // not in the CSV
};

// Writes the CSV of the whole beacons in `range` to `path`, through a temporary file renamed over
// the old one only when complete.
ArchiveExport ExportArchiveCsv(Archive& archive, const FcpuRange& range, const QString& path, const TextFormats& formats);

}  // namespace qib2
