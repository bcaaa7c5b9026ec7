/*
 * Builds station reports from a station name, a beacon number and a time, stores them through a
 * SubmissionStore, and reads the archive back as plain values that a test can compare. Report
 * makes the input and Reported the matching expected reception; both take the location from
 * PlaceOf, so the two sides agree without a test spelling out coordinates. The fixture opens
 * stores and archives at the one location held by place_, so several opened in one test share the
 * same data. Raw SQL goes two ways: queries through an open Archive, and changes made behind the
 * store's back through place_.
 */
#pragma once
// A collection server's archive under test, on SQLite and on PostgreSQL: stations' reports as the
// tests state them, and what the archive holds afterwards, read back.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_export.h"
#include "archive/archive_import.h"
#include "archive/archive_receptions.h"
#include "archive/submission_store.h"
#include "frames/kiss_timestamp.h"
#include "load/capture_loader.h"
#include "support/archive_backend.h"
#include "support/beacon_bytes.h"
#include "support/fixtures.h"

namespace qib2::storetest {

using archivetest::Backend;
using Outcome = ReportOutcome;

// Milliseconds since the Unix epoch. The tests that age an archive by SQL write this value, and
// this value plus 120'000, out as literals, so a change here must be made there too.
constexpr std::int64_t kT = 1'700'000'000'000;

// Station DL1AA stands at 49.73145N 8.95564E, the others elsewhere: each report says where.
inline ReceptionLocation PlaceOf(const QString& station) {
  if (station == QLatin1String("DL1AA")) return {49.73145, 8.95564};
  if (station == QLatin1String("VK2CC")) return {-33.86882, 151.20929};
  if (station == QLatin1String("W1DD")) return {41.71463, -72.72754};
  // Shared by all other names, so K1EE and any further station get this same place.
  return {1.5, -0.25};
}

// The frame depends on the beacon number alone: two stations reporting number 1 send the same
// beacon, and differ only in station, place and time.
inline StationReport Report(const char* station, int beacon, std::int64_t ms) {
  StationReport report;
  report.frame = test::NumberedBeacon(beacon).Positions();
  report.station = QString::fromLatin1(station);
  const ReceptionLocation at = PlaceOf(report.station);
  report.latitude = at.latitude;
  report.longitude = at.longitude;
  report.received = ReceptionTime(std::chrono::milliseconds(ms));
  return report;
}

// A reception as the test states it.
struct Seen {
  std::optional<std::int64_t> ms;
  QString station;
  QString source;
  std::optional<ReceptionLocation> location;
  // Compares coordinates as exact doubles, so a location must come back from the archive unrounded
  // to match.
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Seen.
inline void PrintTo(const Seen& seen, std::ostream* out) {
  *out << "{" << (seen.ms ? std::to_string(*seen.ms) : std::string("no time")) << ", '" << seen.station.toStdString() << "', "
       << seen.source.toStdString() << ", ";
  if (seen.location) {
    *out << seen.location->latitude << "/" << seen.location->longitude;
  } else {
    *out << "nowhere";
  }
  *out << "}";
}

inline Seen Reported(const char* station, std::int64_t ms) {
  const QString name = QString::fromLatin1(station);
  return {ms, name, SubmissionStore::SourceOf(name), PlaceOf(name)};
}

class SubmissionStoreTest : public archivetest::BackendTest {
 protected:
  std::unique_ptr<SubmissionStore> OpenStore() {
    SubmissionStore::Opened opened = SubmissionStore::Open(place_->Location());
    EXPECT_TRUE(opened.store) << opened.error.toStdString();
    // The move must be written out: a member of a local is not moved implicitly on return. A
    // failed open gives null after a recorded failure, so callers check before use.
    return std::move(opened.store);
  }

  std::unique_ptr<Archive> Open(Archive::Access access) {
    Archive::Opened opened = Archive::Open(place_->Location(), access);
    EXPECT_TRUE(opened.archive) << opened.error.toStdString();
    return std::move(opened.archive);
  }

  static std::vector<Outcome> Store(SubmissionStore& store, const std::vector<StationReport>& reports) {
    const StoredReports stored = store.Store(reports);
    EXPECT_TRUE(stored.error.isEmpty()) << stored.error.toStdString();
    return stored.outcomes;
  }

  // Keeps the order ReadReceptions gives, which the tests compare too. Of the source only the part
  // after the last slash is kept, so "a/b" becomes "b".
  static std::vector<Seen> ReceptionsOf(Archive& archive, int n) {
    const BeaconReceptions read = ReadReceptions(archive, test::NumberedBeacon(n).Positions());
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    std::vector<Seen> seen;
    for (const BeaconReception& r : read.receptions) {
      seen.push_back({r.received ? std::optional<std::int64_t>(r.received->time_since_epoch().count()) : std::nullopt, r.station,
                      r.source.section(QLatin1Char('/'), -1), r.location});
    }
    return seen;
  }

  // Gives -1 when the query fails or has no row, with a failure recorded; a NULL value reads as 0.
  static std::int64_t Number(Archive& archive, const QString& sql) {
    QSqlQuery query(archive.Database());
    if (!query.exec(sql) || !query.next()) {
      ADD_FAILURE() << sql.toStdString() << ": " << SqlError(query).toStdString();
      return -1;
    }
    return query.value(0).toLongLong();
  }

  static std::vector<std::int64_t> Numbers(Archive& archive, const QString& sql) {
    std::vector<std::int64_t> numbers;
    QSqlQuery query(archive.Database());
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << SqlError(query).toStdString();
    while (query.next()) numbers.push_back(query.value(0).toLongLong());
    return numbers;
  }

  // How many rows each table holds: what a batch that failed must leave as it was.
  std::vector<std::int64_t> Rows(Archive& archive) {
    // The last figure adds both counters over all rows: rows with 2 and 1, and 2 and 2, give 7. A
    // sum over an empty table is NULL, hence coalesce.
    return {Number(archive, QStringLiteral("SELECT count(*) FROM beacons")),
            Number(archive, QStringLiteral("SELECT count(*) FROM receptions")),
            Number(archive, QStringLiteral("SELECT count(*) FROM captures")),
            Number(archive, QStringLiteral("SELECT coalesce(sum(new_beacons), 0) + coalesce(sum(beacons), 0) FROM captures"))};
  }

  // How many receptions each station's reports and captures gave, by station.
  std::vector<std::pair<QString, std::int64_t>> ReceptionsByStation(Archive& archive) {
    std::vector<std::pair<QString, std::int64_t>> counts;
    // Groups by name, not by capture row, so two rows of one station count together; a station
    // without receptions is absent.
    QSqlQuery query(archive.Database());
    EXPECT_TRUE(
        query.exec(QStringLiteral("SELECT c.station, count(*) FROM receptions r JOIN captures c ON c.id = r.capture_id "
                                  "GROUP BY c.station ORDER BY c.station")))
        << SqlError(query).toStdString();
    while (query.next()) counts.emplace_back(query.value(0).toString(), query.value(1).toLongLong());
    return counts;
  }

  // Stops at the first statement that fails, but the assertion leaves only this function: the
  // calling test runs on.
  void Execute(const std::vector<const char*>& statements) {
    QString error;
    for (const char* sql : statements)
      ASSERT_TRUE(place_->Execute(QString::fromLatin1(sql), error)) << sql << ": " << error.toStdString();
  }

  // Whether one statement outside the store is taken.
  bool Execute1(const char* sql) {
    QString error;
    return place_->Execute(QString::fromLatin1(sql), error);
  }

  test::TempDir dir_;
  const TextFormats formats_{test::CLocale()};
};

}  // namespace qib2::storetest
