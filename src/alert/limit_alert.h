#pragma once
// One alert: a channel's reported state changed. The same fields go out as a webhook's JSON body
// and as a command's environment; `text` is the line a person reads in a chat room, e.g.
//   QIB-2 5V Voltage(BB) red high: 5.52 V at or above 5.5, beacon of 2013-03-10 14:22:05 UTC heard by DL1AA

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "beacon/limit_changes.h"

namespace qib2 {

struct AlertOrigin {
  QString station;                    // the callsign that heard the beacon; empty when unknown
  std::optional<std::int64_t> norad;  // the satellite's NORAD number, where known
};

struct LimitAlert {
  LimitChange change;
  AlertOrigin origin;
};

// "2013-03-10T14:22:05Z"; empty for a time no calendar holds.
QString IsoUtc(std::int32_t fcpu_time);
// The shortest text that reads back as `x` ("5.5", "-40", "1e+30").
QString ShortestNumber(double x);
// The chat line.
QString AlertText(const LimitAlert& alert);
// {"channel":113,"caption":"5V Voltage(BB)",...,"text":"..."}: UTF-8, one line.
QByteArray AlertJson(const LimitAlert& alert);
// QIB2_ALERT_CHANNEL, QIB2_ALERT_CAPTION, ... with the JSON's fields as text, an absent one empty.
std::vector<std::pair<QString, QString>> AlertEnvironment(const LimitAlert& alert);

}  // namespace qib2
