#pragma once
// A server's Retry-After header (RFC 9110, 10.2.3): a number of seconds or an HTTP date. A busy
// or rate-limited server (429, 503) says with it when to come back.

#include <QByteArray>
#include <QDateTime>
#include <chrono>
#include <optional>

namespace qib2 {

// How long to wait from `now`: the seconds given, or the time until the date given (0 for a date
// already past); nullopt for a value that is neither, which a caller takes as no header at all.
std::optional<std::chrono::seconds> ParseRetryAfter(const QByteArray& value, const QDateTime& now);

}  // namespace qib2
