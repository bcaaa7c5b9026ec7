#include "files/outcome_text.h"

namespace qib2 {

QString NotWrittenText(const WriteOutcome& outcome) { return outcome.path + QStringLiteral(" not written: ") + outcome.error; }

QString CaptureLineText(const QString& capture, std::int64_t beacons, std::int64_t frames, const WriteOutcome& csv) {
  // One pass over the pattern: a path may hold "%2" itself.
  const QString line =
      QStringLiteral("%1: %2 beacons in %3 frames").arg(capture, QString::number(beacons), QString::number(frames));
  return csv.written ? line + QStringLiteral(", CSV written to ") + csv.path : line + QStringLiteral(", CSV not written");
}

}  // namespace qib2
