#include "live/reception_text.h"

#include <QFileInfo>

namespace qib2 {

QString ReceptionCountText(const ReceptionStatus& status) {
  const FrameTally& tally = status.tally;
  const QString outside =
      tally.bytes_outside == 0 ? QString() : QStringLiteral(", %1 bytes outside any frame").arg(tally.bytes_outside);
  if (tally.frames == 0) {
    if (tally.bytes_outside == 0) return QStringLiteral("no frame yet");
    return QStringLiteral("no frame yet%1 (is this a KISS port?)").arg(outside);
  }
  if (tally.beacons == 0) {
    return QStringLiteral("no beacon yet: %1 frames, %2 of other stations%3")
        .arg(tally.frames)
        .arg(tally.other_stations)
        .arg(outside);
  }
  return QStringLiteral("%1 beacons in %2 frames%3").arg(tally.beacons).arg(tally.frames).arg(outside);
}

QString ReceptionStatusText(const ReceptionStatus& status) {
  const QString recording = QFileInfo(status.recording).fileName();
  const QString counts = recording + QStringLiteral(": ") + ReceptionCountText(status);
  switch (status.phase) {
    case ReceptionPhase::kIdle: return {};
    case ReceptionPhase::kConnecting:
      if (status.connections == 0) return QStringLiteral("Connecting to %1 ...").arg(status.tnc);
      return QStringLiteral("Connecting to %1 again ...; %2").arg(status.tnc, counts);
    case ReceptionPhase::kConnected: return QStringLiteral("Connected to %1, recording %2").arg(status.tnc, counts);
    case ReceptionPhase::kWaiting:
      return QStringLiteral("%1: %2, reconnecting in %3 s; %4")
          .arg(status.tnc, status.problem)
          .arg(status.retry_in_s)
          .arg(counts);
    case ReceptionPhase::kEnded: break;
  }
  switch (status.end) {
    case ReceptionEnd::kNeverConnected: return QStringLiteral("Cannot connect to %1: %2").arg(status.tnc, status.problem);
    case ReceptionEnd::kCannotRecord:
      if (status.recording.isEmpty()) return QStringLiteral("Cannot record: %1").arg(status.problem);
      return QStringLiteral("Reception stopped: %1; %2%3")
          .arg(status.problem, counts,
               status.csv_complete || status.csv_missing ? QString() : QStringLiteral(", the CSV lacks the last beacons"));
    case ReceptionEnd::kStopped:
    case ReceptionEnd::kTncClosed: break;
  }
  const QString why = status.problem.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(status.problem);
  return QStringLiteral("Disconnected from %1%2; %3, CSV %4").arg(status.tnc, why, counts, QFileInfo(status.csv).fileName());
}

}  // namespace qib2
