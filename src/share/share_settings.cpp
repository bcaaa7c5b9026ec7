#include "share/share_settings.h"

#include <algorithm>
#include <cmath>

namespace qib2 {
namespace {

template <typename T>
Parsed<T> Error(const QString& text) {
  return {std::nullopt, text};
}

// A decimal number written plainly: no "nan", "inf", hexadecimal or empty text.
std::optional<double> PlainNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  for (const QChar c : trimmed) {
    if (!c.isDigit() && c != u'.' && c != u'-' && c != u'+') return std::nullopt;
  }
  bool ok = false;
  const double value = trimmed.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

QStringList ShareSettings::Missing() const {
  QStringList missing;
  if (callsign.isEmpty()) missing << QStringLiteral("no callsign");
  if (!location) missing << QStringLiteral("no station location");
  if (!norad_id) missing << QStringLiteral("no NORAD number of the satellite");
  if (servers.empty()) missing << QStringLiteral("no server");
  return missing;
}

const ShareServer* ShareSettings::FindServer(const QString& url) const {
  for (const ShareServer& server : servers) {
    if (server.url.toString() == url) return &server;
  }
  return nullptr;
}

Parsed<StationLocation> ParseLocation(const QString& text) {
  const QStringList parts = text.split(u',');
  if (parts.size() != 2) {
    return Error<StationLocation>(
        QStringLiteral("Location \"%1\" is not LAT,LON in decimal degrees (e.g. 49.73145,8.95564)").arg(text));
  }
  const std::optional<double> latitude = PlainNumber(parts[0]);
  const std::optional<double> longitude = PlainNumber(parts[1]);
  if (!latitude || !longitude) {
    return Error<StationLocation>(
        QStringLiteral("Location \"%1\" is not LAT,LON in decimal degrees (e.g. 49.73145,8.95564)").arg(text));
  }
  if (*latitude < -90 || *latitude > 90) {
    return Error<StationLocation>(QStringLiteral("Latitude %1 is outside -90..90 degrees").arg(parts[0].trimmed()));
  }
  if (*longitude < -180 || *longitude > 180) {
    return Error<StationLocation>(QStringLiteral("Longitude %1 is outside -180..180 degrees").arg(parts[1].trimmed()));
  }
  return {StationLocation{*latitude, *longitude}, {}};
}

Parsed<StationLocation> ParseLocator(const QString& text) {
  const QString locator = text.trimmed().toUpper();
  const auto bad = [&] {
    return Error<StationLocation>(
        QStringLiteral("Locator \"%1\" is not a Maidenhead locator of 4, 6 or 8 characters (e.g. JO62QM)").arg(text));
  };
  if (locator.size() != 4 && locator.size() != 6 && locator.size() != 8) return bad();
  // Each pair splits the square before it: fields of 20 x 10 degrees in 18 x 18, squares in
  // 10 x 10, subsquares in 24 x 24, extended squares in 10 x 10.
  struct Pair {
    char16_t first;
    int count;
  };
  constexpr Pair kPairs[] = {{u'A', 18}, {u'0', 10}, {u'A', 24}, {u'0', 10}};
  double longitude = -180;
  double latitude = -90;
  double width = 360;
  double height = 180;
  for (qsizetype pair = 0; pair * 2 < locator.size(); ++pair) {
    const Pair& kind = kPairs[pair];
    width /= kind.count;
    height /= kind.count;
    const int across = locator[pair * 2].unicode() - kind.first;
    const int up = locator[pair * 2 + 1].unicode() - kind.first;
    if (across < 0 || across >= kind.count || up < 0 || up >= kind.count) return bad();
    longitude += across * width;
    latitude += up * height;
  }
  return {StationLocation{latitude + height / 2, longitude + width / 2}, {}};
}

Parsed<std::int64_t> ParseNoradId(const QString& text) {
  const QString trimmed = text.trimmed();
  bool ok = !trimmed.isEmpty();
  for (const QChar c : trimmed) ok = ok && c.isDigit();
  const qlonglong value = ok ? trimmed.toLongLong(&ok) : 0;
  if (!ok || value < 1 || value > 999'999'999) {
    return Error<std::int64_t>(QStringLiteral("NORAD number \"%1\" is not a whole number of 1 or more").arg(text));
  }
  return {static_cast<std::int64_t>(value), {}};
}

Parsed<ShareServer> ParseServer(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.compare(QLatin1String(kSatnogsServerName), Qt::CaseInsensitive) == 0) {
    return {ShareServer{QUrl(QString::fromLatin1(kSatnogsTelemetryUrl)), {}, QStringLiteral("Token")}, {}};
  }
  // The address goes into the request line and the Host header: no control character may be in it.
  const bool plain =
      std::none_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
  const QUrl url(trimmed, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!plain || !url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
    return Error<ShareServer>(QStringLiteral("Server \"%1\" is neither an http:// or https:// address nor \"%2\"")
                                  .arg(text.simplified(), QLatin1String(kSatnogsServerName)));
  }
  return {ShareServer{url, {}, QStringLiteral("Bearer")}, {}};
}

Parsed<QString> ParseCallsign(const QString& text) {
  // Checked before the upper case: Unicode folds letters that are no callsign's ('ı', 'ß', 'ﬀ')
  // into ones that are.
  const QString trimmed = text.trimmed();
  bool ok = !trimmed.isEmpty() && trimmed.size() <= 20;
  for (const QChar c : trimmed) {
    ok = ok && ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'/');
  }
  const QString callsign = trimmed.toUpper();
  if (!ok) return Error<QString>(QStringLiteral("Callsign \"%1\" may hold only letters, digits, '-' and '/'").arg(text));
  return {callsign, {}};
}

Parsed<QString> ParseToken(const QString& text) {
  const bool ok = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
  if (!ok) return Error<QString>(QStringLiteral("A token may hold only printable ASCII characters, no spaces or line breaks"));
  return {text, {}};
}

Parsed<QString> ParseAuthScheme(const QString& text) {
  // The characters of an HTTP token (RFC 9110, 5.6.2).
  static const QString kSigns = QStringLiteral("!#$%&'*+-.^_`|~");
  const bool ok = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
    return (c.unicode() < 0x80 && c.isLetterOrNumber()) || kSigns.contains(c);
  });
  if (!ok)
    return Error<QString>(
        QStringLiteral("Authorization scheme \"%1\" is not one word of letters and digits").arg(text.simplified()));
  return {text, {}};
}

QString ServerDisplayName(const QUrl& url) {
  return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

}  // namespace qib2
