#pragma once
// Handing a file's written data to the disk, so that a power cut does not take it back.

#include <QFileDevice>
#include <QString>

namespace qib2 {

// Syncs the data of the open `file` to the disk. Returns why the data may be lost (an I/O error,
// a full disk), or an empty text; a file system that cannot sync at all is no failure.
QString SyncData(QFileDevice& file);

}  // namespace qib2
