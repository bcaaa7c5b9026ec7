/*
 * Sorts one line of Dire Wolf's text by trying patterns in turn and stopping at the first that
 * fits, so at most one field is set.
 */
#include "audio/modem_output.h"

#include <QRegularExpression>

namespace qib2 {

ModemOutputLine ReadModemLine(const QString& line) {
  static const QRegularExpression kLevel(QStringLiteral("audio level = (\\d+)\\("));
  static const QRegularExpression kHeard(QStringLiteral("^\\[(\\d+)[.\\]]"));
  ModemOutputLine result;
  if (const QRegularExpressionMatch level = kLevel.match(line); level.hasMatch()) {
    result.level = level.captured(1).toInt();
    return result;
  }
  // "[0.3] N0CALL>APRS" gives channel 0, the digits before the dot. Returning here keeps a frame
  // whose text contains "ERROR" from being taken for a problem.
  if (const QRegularExpressionMatch heard = kHeard.match(line); heard.hasMatch()) {
    result.heard_channel = heard.captured(1).toInt();
    return result;
  }
  if (line.startsWith(QLatin1String("Opened ")) && line.contains(QLatin1String("serial port KISS"))) {
    result.kiss_ready = true;
    return result;
  }
  for (const char* sign :
       {"ERROR", "Could not", "could not", "too large", "out of range", "little hope", "too high", "Invalid"}) {
    if (line.contains(QLatin1String(sign))) {
      result.problem = line.trimmed();
      break;
    }
  }
  return result;
}

}  // namespace qib2
