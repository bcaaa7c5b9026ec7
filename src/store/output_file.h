#pragma once
// Output files beside the capture: their names, and writes that never leave a half-written file.

#include <QString>
#include <string_view>

namespace qib2 {

// The capture path up to the first "." of its file name, plus `extension` (".csv", ".tlm").
// Folder names are not searched. A file name without a "." past its first character keeps its
// whole name: "/data/sat.v2/pass1.kss" gives "/data/sat.v2/pass1.csv", "/data/pass1" gives
// "/data/pass1.csv".
QString OutputPath(const QString& capture_path, QStringView extension);

struct WriteOutcome {
  bool written = false;
  QString path;
  QString error;  // why the file was not written; empty when it was
};

}  // namespace qib2
