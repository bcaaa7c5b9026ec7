#pragma once
// Whether a file written over a long time is still where it was created. A folder removed or
// renamed under an open file takes the file with it while every write still succeeds; the file
// must then not be reported as written.

#include <QFileDevice>
#include <QString>

namespace qib2 {

// Why the open `file` is no longer at `path` (removed, or its folder removed or renamed), or an
// empty text when it still is.
QString MissingFromPath(QFileDevice& file, const QString& path);

}  // namespace qib2
