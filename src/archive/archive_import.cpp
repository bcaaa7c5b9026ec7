#include "archive/archive_import.h"

#include <QFileInfo>
#include <optional>
#include <vector>

#include "archive/archive_captures.h"
#include "archive/archive_sink.h"
#include "load/open_capture.h"

namespace qib2 {

ImportResult ImportCapture(Archive& archive, CaptureLoader& loader, const QString& path, const TextFormats& formats,
                           const QString& station, CaptureLoader::Sinks sinks, const LoadOptions& options) {
  ImportResult result;
  // The capture's row is chosen by the hash of its bytes before the first beacon is stored, since
  // each beacon names the capture that first brought it. Only what a load would open is hashed:
  // a device or a FIFO could be read for ever, and must be refused before the archive holds a row
  // for it.
  const OpenedCapture opened = OpenCapture(path);
  std::int64_t size = 0;
  const QByteArray content_hash = opened.file ? FileHash(*opened.file, size) : QByteArray();
  if (opened.file) opened.file->close();
  CaptureStart start;
  if (!content_hash.isEmpty()) {
    start = StartCapture(
        archive, {.path = QFileInfo(path).absoluteFilePath(), .size = size, .content_hash = content_hash, .station = station});
  }
  // Beacons go into the archive only for a capture that has a row of its own and is not complete.
  std::optional<ArchiveSink> archive_sink;
  if (!content_hash.isEmpty() && start.error.isEmpty() && !start.already_imported) archive_sink.emplace(archive, start.id);
  std::vector<BeaconSink*> all(sinks.begin(), sinks.end());
  if (archive_sink) all.push_back(&*archive_sink);

  // Without a hash, the load says why the capture cannot be read, in the words File > Open uses.
  result.load = LoadCapture(loader, path, formats, all, options);

  if (content_hash.isEmpty()) {
    if (result.load.status == LoadStatus::kDone) result.archive_error = QStringLiteral("cannot read the capture to identify it");
  } else if (!start.error.isEmpty()) {
    result.archive_error = start.error;
  } else if (start.already_imported) {
    result.already_imported = true;
    result.imported_at = start.imported_at;
    result.repeats = result.load.tally.beacons;
  } else {
    // What was read is stored even when the load stopped early; the capture stays incomplete, and
    // importing it again stores the rest.
    archive_sink->Flush();
    result.new_beacons = archive_sink->NewBeacons();
    result.repeats = archive_sink->Repeats();
    result.archive_error = archive_sink->Error();
    if (result.archive_error.isEmpty() && result.load.status == LoadStatus::kDone && result.load.read_warning.isEmpty()) {
      FinishCapture(archive, start.id, result.load.tally.beacons, result.archive_error);
    }
  }
  return result;
}

}  // namespace qib2
