#pragma once
// An archive's beacons into a CSV with exactly the capture CSV's header and lines.

#include <QString>
#include <cstdint>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_integrity.h"
#include "archive/archive_read.h"
#include "files/atomic_file.h"
#include "texts/fcpu_date_time.h"
#include "texts/text_formats.h"

namespace qib2 {

struct ArchiveExport {
  std::int64_t beacons = 0;
  WriteOutcome csv;
  std::vector<DamagedBeacon> damaged;  // not in the CSV
};

// Writes the CSV of the whole beacons in `range` to `path`, through a temporary file renamed over
// the old one only when complete.
ArchiveExport ExportArchiveCsv(Archive& archive, const FcpuRange& range, const QString& path, const TextFormats& formats);

}  // namespace qib2
