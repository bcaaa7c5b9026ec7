#pragma once
// Importing several captures into one archive, one after another, as File > Import Captures...
// and `qib2-decode --archive` both do: progress over the bytes of all the captures, and a stop
// that ends the import where it stands.

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_import.h"
#include "load/capture_loader.h"

namespace qib2 {

struct ImportedCapture {
  QString path;
  ImportResult result;
};

struct CapturesImport {
  // The captures tried, in order; fewer than chosen when the import was stopped.
  std::vector<ImportedCapture> captures;
  qsizetype chosen = 0;
  bool stopped = false;
};

struct ImportWatch {
  // Before capture `index` (from 0) of `count` is read.
  std::function<void(const QString& path, qsizetype index, qsizetype count)> starting;
  // Between frames, at most every `yield_interval`: bytes_read and total_bytes over all the
  // captures. False stops the import: the capture being read keeps what the archive took, the
  // rest are not tried.
  std::function<bool(const LoadProgress& all)> yield;
  std::chrono::milliseconds yield_interval{LoadOptions{}.yield_interval};
  // After each capture, with what it brought.
  std::function<void(const ImportedCapture& capture)> imported;
};

CapturesImport ImportCaptures(Archive& archive, CaptureLoader& loader, const QStringList& captures, const TextFormats& formats,
                              const QString& station, const ImportWatch& watch = {});

}  // namespace qib2
