#include "serve/serve_counts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace qib2 {

std::int64_t ServeCounts::Rejected() const {
  std::int64_t total = 0;
  for (const auto& [reason, count] : rejected) total += count;
  return total;
}

QByteArray ServeCounts::Json(int open_connections) const {
  QJsonObject by_reason;
  for (const auto& [reason, count] : rejected) by_reason.insert(reason, static_cast<qint64>(count));
  QJsonObject object;
  object.insert(QStringLiteral("accepted"), static_cast<qint64>(accepted));
  object.insert(QStringLiteral("new_beacons"), static_cast<qint64>(new_beacons));
  object.insert(QStringLiteral("duplicates"), static_cast<qint64>(duplicates));
  object.insert(QStringLiteral("batches"), static_cast<qint64>(batches));
  object.insert(QStringLiteral("rejected"), by_reason);
  object.insert(QStringLiteral("connections"), open_connections);
  return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString ServeCounts::Text() const {
  QString text = QStringLiteral("accepted %1, new beacons %2, duplicates %3, rejected %4")
                     .arg(accepted)
                     .arg(new_beacons)
                     .arg(duplicates)
                     .arg(Rejected());
  if (!rejected.empty()) {
    QStringList parts;
    for (const auto& [reason, count] : rejected) parts << QStringLiteral("%1 %2").arg(reason).arg(count);
    text += QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(", ")));
  }
  return text;
}

QString ReasonFamily(const QString& reason) {
  const qsizetype colon = reason.indexOf(u':');
  return colon > 0 ? reason.left(colon) : reason;
}

}  // namespace qib2
