#pragma once
// Who shares beacons with which telemetry servers: the station's callsign and place, the
// satellite's catalogue number and the servers. Sharing is off until someone switches it on, and
// nothing is sent while any of it is missing: a server keeps what it is sent, so a frame sent
// with a wrong station or satellite cannot be taken back.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <vector>

namespace qib2 {

// Decimal degrees, north and east positive.
struct StationLocation {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const StationLocation&) const = default;
};

struct ShareServer {
  QUrl url;
  // Sent as "Authorization: <auth_scheme> <token>" when not empty; never shown or logged.
  QString token;
  QString auth_scheme = QStringLiteral("Bearer");
};

// The SatNOGS DB telemetry endpoint, named `satnogs` in the settings. Its API keys go with the
// "Token" scheme.
inline constexpr char kSatnogsServerName[] = "satnogs";
inline constexpr char kSatnogsTelemetryUrl[] = "https://db.satnogs.org/api/telemetry/";

struct ShareSettings {
  bool enabled = false;
  QString callsign;
  std::optional<StationLocation> location;
  // The Maidenhead locator as the operator gave it, or empty when the place came as latitude and
  // longitude; `location` is the place either way.
  QString locator;
  std::optional<std::int64_t> norad_id;  // no default: every satellite has its own
  std::vector<ShareServer> servers;

  // What is not set yet, one phrase each ("no callsign", ...); empty when everything is set.
  QStringList Missing() const;
  // Sharing is on and nothing is missing.
  bool CanSend() const { return enabled && Missing().isEmpty(); }
  // The server whose address is `url`, if it is one of ours.
  const ShareServer* FindServer(const QString& url) const;
};

template <typename T>
struct Parsed {
  std::optional<T> value;
  QString error;  // why there is no value
};

// "LAT,LON" in decimal degrees, north and east positive: "49.73145,8.95564", "-33.9,-70.7".
Parsed<StationLocation> ParseLocation(const QString& text);
// A Maidenhead locator of 4, 6 or 8 characters (JO62, JO62QM, JO62QM45), any case; the place is
// the centre of the smallest square it names.
Parsed<StationLocation> ParseLocator(const QString& text);
// A satellite catalogue number: a whole number of 1 or more.
Parsed<std::int64_t> ParseNoradId(const QString& text);
// An http or https address with a host, or `satnogs` for the SatNOGS DB endpoint.
Parsed<ShareServer> ParseServer(const QString& text);
// Letters, digits, '-' and '/', as callsigns are written; kept in capitals.
Parsed<QString> ParseCallsign(const QString& text);
// A server's token and its scheme go into a header of every request: a token is printable ASCII
// without spaces, a scheme a word of letters, digits and the few signs HTTP allows in one.
// Anything else (a line break above all, which would start a header of its own) is refused.
Parsed<QString> ParseToken(const QString& text);
Parsed<QString> ParseAuthScheme(const QString& text);

// The address of a server as shown to people: no password, no query.
QString ServerDisplayName(const QUrl& url);

}  // namespace qib2
