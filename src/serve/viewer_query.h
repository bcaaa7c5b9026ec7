#pragma once
// The parameters of a viewer's request: the FCPU range (ISO 8601 UTC or whole seconds), a
// channel and a number of points, and the viewer's token.

#include <QUrlQuery>

#include "archive/archive_read.h"
#include "serve/http_request.h"

namespace qib2 {

struct ParsedRange {
  FcpuRange range;
  QString error;  // for a 400, naming the parameter
};
// `from` and `to`, either left out for an open end.
ParsedRange ParseRange(const QUrlQuery& query);

struct ParsedSeries {
  int channel = 0;
  int points = 0;
  QString error;
};
inline constexpr int kDefaultPoints = 1000;
inline constexpr int kMostPoints = 10000;
// `channel` 4..148, `points` 1..10000 (1000 when left out).
ParsedSeries ParseSeries(const QUrlQuery& query);

// "Authorization: Bearer TOKEN", or the query's `token` (an event stream cannot send a header).
QByteArray ViewerToken(const HttpRequest& request);

}  // namespace qib2
