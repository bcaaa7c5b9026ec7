#include "serve/serve_limits.h"

#include <QStringList>
#include <cmath>

namespace qib2 {

ParsedLimit SetLimit(ServeLimits& limits, const QString& setting) {
  const qsizetype equals = setting.indexOf(u'=');
  if (equals <= 0) return {false, QStringLiteral("limit \"%1\" is not NAME=VALUE").arg(setting)};
  const QString name = setting.left(equals).trimmed();
  const QString text = setting.mid(equals + 1).trimmed();
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value) || value < 0 || value > 1e9) {
    return {false, QStringLiteral("limit %1: \"%2\" is not a number from 0 up").arg(name, text)};
  }
  const auto whole = [&](auto& field, double least) -> ParsedLimit {
    if (value < least || value != std::floor(value)) {
      return {false, QStringLiteral("limit %1: takes a whole number from %2 up").arg(name).arg(least)};
    }
    field = static_cast<std::remove_reference_t<decltype(field)>>(value);
    return {true, {}};
  };
  const auto millis = [&](std::chrono::milliseconds& field) -> ParsedLimit {
    std::int64_t count = 0;
    if (const ParsedLimit parsed = whole(count, 1); !parsed.ok) return parsed;
    field = std::chrono::milliseconds(count);
    return {true, {}};
  };
  if (name == QLatin1String("body")) return whole(limits.max_body_bytes, 1);
  if (name == QLatin1String("header-bytes")) return whole(limits.max_header_bytes, 256);
  if (name == QLatin1String("header-lines")) return whole(limits.max_header_lines, 4);
  if (name == QLatin1String("request-timeout")) return millis(limits.request_timeout);
  if (name == QLatin1String("idle-timeout")) return millis(limits.idle_timeout);
  if (name == QLatin1String("connections")) return whole(limits.max_connections, 1);
  if (name == QLatin1String("rate")) {
    limits.requests_per_second = value;
    return {true, {}};
  }
  if (name == QLatin1String("burst")) {
    if (value < 1) return {false, QStringLiteral("limit burst: takes a number from 1 up")};
    limits.burst = value;
    return {true, {}};
  }
  if (name == QLatin1String("streams")) return whole(limits.max_streams, 0);
  if (name == QLatin1String("viewer-rate")) {
    limits.viewer_requests_per_second = value;
    return {true, {}};
  }
  return {false, QStringLiteral("no limit named \"%1\" (body, header-bytes, header-lines, request-timeout, "
                                "idle-timeout, connections, rate, burst, streams, viewer-rate)")
                     .arg(name)};
}

}  // namespace qib2
