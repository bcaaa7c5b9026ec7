#pragma once
// The names of the files written beside a capture.

#include <QString>
#include <QStringView>

namespace qib2 {

// The capture path up to the first "." of its file name, plus `extension` (".csv", ".tlm").
// Folder names are not searched. A file name without a "." past its first character keeps its
// whole name: "/data/sat.v2/pass1.kss" gives "/data/sat.v2/pass1.csv", "/data/pass1" gives
// "/data/pass1.csv".
QString OutputPath(const QString& capture_path, QStringView extension);

// True when writing `output` would overwrite `capture`: the same path, a link that leads to it (a
// safe write goes through the runner's own link into its target), or a second hard link of it.
bool WouldReplaceCapture(const QString& output, const QString& capture);

}  // namespace qib2
