#pragma once
// What File > Import Captures... says when it ends: the new beacons and repeats over all the
// captures in one line, and a line for each capture.

#include <QString>
#include <vector>

#include "archive/import_captures.h"

namespace qib2::ui {

struct ImportSummary {
  QString text;       // the totals
  QString details;    // one line a capture
  bool clean = true;  // every capture imported whole, its CSV written
};

// `chosen` is how many captures the user chose; fewer were tried when the import was stopped.
ImportSummary SummarizeImport(const QString& archive_name, const std::vector<ImportedCapture>& captures, qsizetype chosen);

}  // namespace qib2::ui
