#include "load/tally_text.h"

namespace qib2 {
namespace {

QString Count(std::int64_t n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

}  // namespace

QString TallyText(const FrameTally& tally) {
  QString text = Count(tally.beacons, "beacon", "beacons") + QStringLiteral(", ") +
                 Count(tally.other_stations, "frame of other stations", "frames of other stations") + QStringLiteral(", ") +
                 Count(tally.command9, "command-9 frame", "command-9 frames") + QStringLiteral(", ") +
                 Count(tally.too_short, "frame too short for a beacon", "frames too short for a beacon") + QStringLiteral(", ") +
                 Count(tally.bytes_outside, "byte outside any frame", "bytes outside any frame");
  if (tally.cut_off_at_end) text += QStringLiteral(", a frame cut off by the end of the file");
  return text;
}

}  // namespace qib2
