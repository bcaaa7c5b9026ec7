#pragma once
// Importing a capture: the whole load of File > Open (the CSV is still written beside the
// capture), with the archive as one more sink.

#include <QDateTime>
#include <QString>
#include <cstdint>

#include "archive/archive.h"
#include "load/capture_loader.h"

namespace qib2 {

struct ImportResult {
  LoadResult load;
  bool already_imported = false;  // an earlier import of these very bytes completed: nothing added
  QDateTime imported_at;          // with already_imported
  std::int64_t new_beacons = 0;
  std::int64_t repeats = 0;  // beacons the archive already held
  QString archive_error;     // why the archive did not take the capture's beacons
};

ImportResult ImportCapture(Archive& archive, CaptureLoader& loader, const QString& path, const TextFormats& formats,
                           const QString& station, CaptureLoader::Sinks sinks, const LoadOptions& options = {});

}  // namespace qib2
