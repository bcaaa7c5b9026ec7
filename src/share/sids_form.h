#pragma once
// The request a telemetry server takes for one received frame: a form POST with the satellite,
// the station, the reception time and the frame in hexadecimal, as SiDS servers (SatNOGS DB and
// the satellite teams' own) expect it.

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <cstdint>

#include "frames/kiss_timestamp.h"
#include "share/share_settings.h"

namespace qib2 {

// Who received a frame: what goes with it to every server.
struct ShareStation {
  QString callsign;
  StationLocation location;
  std::int64_t norad_id = 0;
};

// "2013-03-10T14:22:05.123Z": UTC with milliseconds.
QString SidsTimestamp(ReceptionTime time);
// "8.95564E", "49.73145N": five decimals, west and south for negatives.
QString SidsLongitude(double longitude);
QString SidsLatitude(double latitude);

// The form body (application/x-www-form-urlencoded) for `frame`: the AX.25 frame without KISS
// framing, sent in upper-case hexadecimal.
QByteArray SidsFormBody(const ShareStation& station, const QByteArray& frame, ReceptionTime received);

// The POST of a form body to `server`, with its token when it has one.
QNetworkRequest SidsRequest(const ShareServer& server);

}  // namespace qib2
