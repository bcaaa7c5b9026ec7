#pragma once
// What a collection server did since it started: shown at GET /health and printed at exit.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>

namespace qib2 {

struct ServeCounts {
  std::int64_t accepted = 0;                 // stored: a new beacon or a new reception of one
  std::int64_t new_beacons = 0;              // of those, beacons the archive did not hold
  std::int64_t duplicates = 0;               // the same station's same report again: answered, nothing stored
  std::int64_t batches = 0;                  // archive transactions
  std::map<QString, std::int64_t> rejected;  // by reason: "frame", "noradID", "rate limit", ...

  std::int64_t Rejected() const;
  // {"accepted":..,"new_beacons":..,"duplicates":..,"batches":..,"rejected":{"frame":2,...},
  //  "connections":..}
  QByteArray Json(int open_connections) const;
  // "accepted 10, new beacons 4, duplicates 1, rejected 3 (frame 2, rate limit 1)"
  QString Text() const;
};

// The family of a rejection's reason for counting: the field an answer names ("noradID: ..."
// counts as "noradID"), or the reason itself when it names none.
QString ReasonFamily(const QString& reason);

}  // namespace qib2
