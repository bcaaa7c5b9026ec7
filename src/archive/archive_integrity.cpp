#include "archive/archive_integrity.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>

#include "beacon/decode.h"

namespace qib2 {
namespace {

// Enough to find them with sqlite3 or psql; the count says how many more there are.
constexpr std::size_t kNamed = 10;

}  // namespace

bool StoredBeaconCheck::Whole(std::span<const std::uint8_t> hash, std::int64_t fcpu_time, const BeaconFrame& frame) {
  if (hash.size() != kBeaconHashBytes || fcpu_time != DecodeFcpuTime(frame)) return false;
  const BeaconHashBytes key = hasher_.Hash(frame);
  return std::equal(key.begin(), key.end(), hash.begin());
}

QString DamagedBeaconsText(const std::vector<DamagedBeacon>& damaged) {
  QStringList named;
  for (std::size_t i = 0; i < std::min(damaged.size(), kNamed); ++i) {
    const QDateTime time = QDateTime::fromSecsSinceEpoch(damaged[i].fcpu_time, QTimeZone::utc());
    named << QStringLiteral("id %1 at %2").arg(damaged[i].id).arg(time.toString(Qt::ISODate));
  }
  QString text = QStringLiteral("%1 damaged beacon%2: %3")
                     .arg(damaged.size())
                     .arg(damaged.size() == 1 ? QString() : QStringLiteral("s"))
                     .arg(named.join(QStringLiteral(", ")));
  if (damaged.size() > kNamed) text += QStringLiteral(" and %1 more").arg(damaged.size() - kNamed);
  return text;
}

QString CheckSqliteStructure(QSqlDatabase& db) {
  QSqlQuery check(db);
  check.setForwardOnly(true);
  // A page so broken that the check cannot go on ends the statement with an error instead.
  if (!check.exec(QStringLiteral("PRAGMA quick_check"))) return check.lastError().databaseText();
  QStringList problems;
  while (check.next()) {
    const QString line = check.value(0).toString();
    if (line != QLatin1String("ok")) problems << line;
  }
  if (check.lastError().isValid()) problems << check.lastError().databaseText();
  if (problems.size() > 3) problems = problems.mid(0, 3) << QStringLiteral("...");
  return problems.join(QStringLiteral("; "));
}

}  // namespace qib2
