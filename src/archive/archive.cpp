#include "archive/archive.h"

#include <QSqlError>
#include <QSqlQuery>
#include <utility>

#include "archive/archive_backend.h"
#include "archive/archive_connection.h"
#include "archive/sqlite_verdict.h"

namespace qib2 {

QSqlDatabase AddArchiveDatabase(const ArchiveLocation& location, const QString& connection_name) {
  QSqlDatabase db =
      QSqlDatabase::addDatabase(location.IsPostgres() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), connection_name);
  if (location.IsPostgres()) {
    db.setHostName(location.host);
    db.setPort(location.port);
    db.setUserName(location.user);
    db.setDatabaseName(location.database);
  } else {
    db.setDatabaseName(location.path);
  }
  return db;
}

QString SqlError(const QSqlQuery& query) {
  QString text = query.lastError().text();
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.trimmed();
}

Archive::Opened Archive::Open(const ArchiveLocation& location, Access access) {
  return ArchiveBackend::For(location)->Open(location, access);
}

std::unique_ptr<Archive> Archive::Adopt(ArchiveLocation location, QSqlDatabase db, QString connection_name) {
  return std::unique_ptr<Archive>(new Archive(std::move(location), std::move(db), std::move(connection_name)));
}

Archive::Archive(ArchiveLocation location, QSqlDatabase db, QString connection_name)
    : location_(std::move(location)),
      backend_(ArchiveBackend::For(location_)),
      db_(std::move(db)),
      connection_name_(std::move(connection_name)) {}

Archive::~Archive() {
  db_.close();
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(connection_name_);
  // Closed: what the file holds now is what the verdict names.
  if (keep_verdict_ && !damage_met_) KeepSqliteVerdict(location_.path);
}

void Archive::NoteDamage() {
  damage_met_ = true;
  if (!location_.IsPostgres()) DropSqliteVerdict(location_.path);
}

QString Archive::OwnFile() const { return backend_->OwnFile(location_); }

bool Archive::Reachable() {
  if (!OwnFile().isEmpty()) return true;
  if (!db_.isOpen()) return false;
  QString ignored;
  return ExecSql(db_, QStringLiteral("SELECT 1"), ignored);
}

bool Archive::Reconnect(QString& error) {
  db_.close();
  if (db_.open()) return true;
  error = db_.lastError().text().simplified();
  return false;
}

bool Archive::Begin(QString& error) {
  // A deferred SQLite transaction that reads before it writes fails at once when another writer
  // got in between; an immediate one waits for the busy timeout instead.
  return ExecSql(db_, backend_->BeginStatement(), error);
}

bool Archive::Commit(QString& error) {
  if (ExecSql(db_, QStringLiteral("COMMIT"), error)) return true;
  Rollback();
  return false;
}

void Archive::Rollback() {
  QString ignored;
  ExecSql(db_, QStringLiteral("ROLLBACK"), ignored);
}

std::int64_t Archive::BeaconCount() {
  QSqlQuery query(db_);
  if (!query.exec(QStringLiteral("SELECT count(*) FROM beacons")) || !query.next()) return -1;
  return query.value(0).toLongLong();
}

std::int64_t Archive::LastBeaconId() {
  QSqlQuery query(db_);
  if (!query.exec(QStringLiteral("SELECT max(id) FROM beacons")) || !query.next()) return 0;
  return query.value(0).toLongLong();
}

}  // namespace qib2
