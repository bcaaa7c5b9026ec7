#include "share/sids_form.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <cmath>
#include <utility>

namespace qib2 {
namespace {

QString Degrees(double value, char positive, char negative) {
  // Rounded before the sign is taken, so that -0.000001 is written 0.00000N, not 0.00000S.
  const double rounded = std::round(value * 100000.0) / 100000.0;
  const char hemisphere = rounded < 0 ? negative : positive;
  return QString::number(std::fabs(rounded), 'f', 5) + QLatin1Char(hemisphere);
}

void AddField(QByteArray& body, const char* name, const QString& value) {
  if (!body.isEmpty()) body += '&';
  body += name;
  body += '=';
  body += QUrl::toPercentEncoding(value);
}

}  // namespace

QString SidsTimestamp(ReceptionTime time) {
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(time.time_since_epoch().count(), QTimeZone::utc());
  return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString SidsLongitude(double longitude) { return Degrees(longitude, 'E', 'W'); }

QString SidsLatitude(double latitude) { return Degrees(latitude, 'N', 'S'); }

QByteArray SidsFormBody(const ShareStation& station, const QByteArray& frame, ReceptionTime received) {
  QByteArray body;
  AddField(body, "noradID", QString::number(station.norad_id));
  AddField(body, "source", station.callsign);
  AddField(body, "timestamp", SidsTimestamp(received));
  AddField(body, "frame", QString::fromLatin1(frame.toHex().toUpper()));
  AddField(body, "locator", QStringLiteral("longLat"));
  AddField(body, "longitude", SidsLongitude(station.location.longitude));
  AddField(body, "latitude", SidsLatitude(station.location.latitude));
  return body;
}

QNetworkRequest SidsRequest(const ShareServer& server) {
  QNetworkRequest request(server.url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("qib2-decoder"));
  if (!server.token.isEmpty()) {
    request.setRawHeader(QByteArrayLiteral("Authorization"), (server.auth_scheme + QLatin1Char(' ') + server.token).toUtf8());
  }
  return request;
}

}  // namespace qib2
