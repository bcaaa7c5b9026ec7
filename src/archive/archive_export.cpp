#include "archive/archive_export.h"

#include <utility>

#include "files/csv_writer.h"

namespace qib2 {

ArchiveExport ExportArchiveCsv(Archive& archive, const FcpuRange& range, const QString& path, const TextFormats& formats) {
  ArchiveExport result;
  // The archive file itself is the one file the export must never replace.
  CsvWriter csv(formats, path, archive.OwnFile());
  if (!csv.Open()) {
    result.csv = {false, path, csv.Error()};
    return result;
  }
  ArchiveRead read = ReadArchive(archive, range, csv);
  result.beacons = read.beacons;
  result.damaged = std::move(read.damaged);
  if (!read.error.isEmpty()) {
    result.csv = {false, path, QStringLiteral("cannot read the archive: %1").arg(read.error)};
    return result;  // the writer goes without committing: no file, the earlier one stays whole
  }
  result.csv = csv.Commit();
  return result;
}

}  // namespace qib2
