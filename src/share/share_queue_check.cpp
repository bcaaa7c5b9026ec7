// The queue's checks of what the disk gives back: each row before it is sent, and the files.
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "archive/archive_integrity.h"
#include "share/queued_row_hash.h"
#include "share/share_queue.h"

namespace qib2 {

QString ShareQueue::Damage(const QueuedBeacon& row) {
  const QByteArray source = row.station.callsign.toUtf8();
  const QByteArray server = row.server.toUtf8();
  const qint64 received_ms = row.received.time_since_epoch().count();
  if (!row.row_hash.isEmpty()) {
    const QByteArray hash = QueuedRowHash({{row.frame.constData(), static_cast<std::size_t>(row.frame.size())},
                                           received_ms,
                                           {source.constData(), static_cast<std::size_t>(source.size())},
                                           row.station.location.latitude,
                                           row.station.location.longitude,
                                           row.station.norad_id,
                                           {server.constData(), static_cast<std::size_t>(server.size())}});
    if (hash != row.row_hash) return QStringLiteral("damaged on the disk: the row no longer matches its hash");
  }
  // The key's index holds a copy of the frame, the time, the station and the server: the row is
  // taken out of the queue through it, so a copy that no longer matches would keep a row the
  // server took in the queue for ever.
  QSqlQuery look(db_);
  look.setForwardOnly(true);
  look.prepare(QStringLiteral("SELECT id FROM share_queue WHERE received_ms = ? AND source = ? AND server = ? AND frame = ?"));
  look.addBindValue(received_ms);
  look.addBindValue(row.station.callsign);
  look.addBindValue(row.server);
  look.addBindValue(row.frame);
  if (!look.exec()) return QStringLiteral("damaged on the disk: %1").arg(look.lastError().databaseText());
  if (!look.next() || look.value(0).toLongLong() != row.id) {
    if (look.lastError().isValid()) return QStringLiteral("damaged on the disk: %1").arg(look.lastError().databaseText());
    return QStringLiteral("damaged on the disk: the queue's index no longer holds the row as it is");
  }
  return {};
}

bool ShareQueue::SetAside(std::int64_t id, const QString& reason) {
  QSqlQuery aside(db_);
  aside.prepare(QStringLiteral("INSERT OR REPLACE INTO share_set_aside (id, reason) VALUES (?, ?)"));
  aside.addBindValue(static_cast<qlonglong>(id));
  aside.addBindValue(reason);
  if (aside.exec()) return true;
  last_error_ = aside.lastError().text();
  return false;
}

QString ShareQueue::CheckFiles() {
  QStringList problems;
  // SQLite 3.40 (Debian 12) reports a NULL in every row of a WITHOUT ROWID table whose key
  // lists its columns in another order than the table does, as share_sent's does; a NULL there
  // would have been refused on insert.
  QStringList queue = CheckSqliteStructure(db_).split(QStringLiteral("; "), Qt::SkipEmptyParts);
  queue.removeIf([](const QString& line) { return line.startsWith(QLatin1String("NULL value in share_sent.")); });
  if (!queue.isEmpty()) problems << QStringLiteral("%1: %2").arg(db_.databaseName(), queue.join(QStringLiteral("; ")));
  if (const QString staged = CheckSqliteStructure(staging_); !staged.isEmpty()) {
    problems << QStringLiteral("%1: %2").arg(staging_.databaseName(), staged);
  }
  return problems.join(QStringLiteral("; "));
}

}  // namespace qib2
