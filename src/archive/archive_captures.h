#pragma once
// The captures table: every capture imported and every live reception, with its station: the
// first-heard origin of the beacons it brought, and the source of the receptions it holds. A
// capture is recognised by the SHA-256 of its bytes; one whose import completed is not imported
// again, one whose import was cut short is carried on under its own row.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstdint>

#include "archive/archive.h"

namespace qib2 {

struct CaptureEntry {
  QString path;
  std::int64_t size = 0;
  QByteArray content_hash;  // empty for a live reception: it is never recognised again
  QString station;
};

struct CaptureStart {
  std::int64_t id = 0;
  bool already_imported = false;
  QDateTime imported_at;  // with already_imported: when the earlier import started
  QString error;          // when no row could be found or made
};

CaptureStart StartCapture(Archive& archive, const CaptureEntry& entry);
// Records how many beacons the capture held and marks it complete. Its new beacons were counted
// as they were stored (ArchiveSink).
bool FinishCapture(Archive& archive, std::int64_t id, std::int64_t beacons, QString& error);

// SHA-256 of the bytes of a file open for reading, from where it stands to its end; empty when it
// cannot be read.
QByteArray FileHash(QFile& file, std::int64_t& size);

}  // namespace qib2
