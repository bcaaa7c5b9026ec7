#include "archive/import_captures.h"

#include <QFileInfo>

namespace qib2 {

CapturesImport ImportCaptures(Archive& archive, CaptureLoader& loader, const QStringList& captures, const TextFormats& formats,
                              const QString& station, const ImportWatch& watch) {
  CapturesImport done;
  done.chosen = captures.size();
  std::int64_t total_bytes = 0;
  for (const QString& capture : captures) total_bytes += QFileInfo(capture).size();

  std::int64_t bytes_before = 0;
  LoadOptions options;
  options.yield_interval = watch.yield_interval;
  if (watch.yield) {
    options.yield = [&](const LoadProgress& at) {
      return watch.yield({.bytes_read = bytes_before + at.bytes_read, .total_bytes = total_bytes, .beacons = at.beacons});
    };
  }
  for (qsizetype i = 0; i < captures.size(); ++i) {
    const QString& capture = captures[i];
    if (watch.starting) watch.starting(capture, i, captures.size());
    done.captures.push_back({capture, ImportCapture(archive, loader, capture, formats, station, {}, options)});
    if (watch.imported) watch.imported(done.captures.back());
    if (done.captures.back().result.load.status == LoadStatus::kStopped) {
      done.stopped = true;
      break;
    }
    bytes_before += QFileInfo(capture).size();
  }
  return done;
}

}  // namespace qib2
