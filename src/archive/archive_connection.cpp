#include "archive/archive_connection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <utility>

namespace qib2 {

ArchiveConnection::ArchiveConnection(const ArchiveLocation& location)
    : name_(QStringLiteral("qib2-archive-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  db_ = AddArchiveDatabase(location, name_);
}

ArchiveConnection::~ArchiveConnection() {
  if (name_.isEmpty()) return;
  db_.close();
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(name_);
}

QString ArchiveConnection::Open() {
  if (!db_.open()) return db_.lastError().text();
  QString error;
  if (query_only_) ExecSql(db_, QStringLiteral("PRAGMA query_only=1"), error);
  return error;
}

std::unique_ptr<Archive> ArchiveConnection::HandTo(const ArchiveLocation& location) {
  QSqlDatabase db = std::exchange(db_, QSqlDatabase());
  return Archive::Adopt(location, std::move(db), std::exchange(name_, QString()));
}

bool ExecSql(QSqlDatabase& db, const QString& sql, QString& error) {
  QSqlQuery query(db);
  if (query.exec(sql)) return true;
  error = SqlError(query);
  return false;
}

QString CheckSchemaState(const SchemaState& state, const QString& name) {
  switch (state.kind) {
    case SchemaState::Kind::kEmpty: return {};
    case SchemaState::Kind::kArchive:
      if (state.version > kArchiveSchemaVersion) {
        return QStringLiteral("%1: an archive of a newer version (schema %2; this program reads up to %3): left as it is")
            .arg(name)
            .arg(state.version)
            .arg(kArchiveSchemaVersion);
      }
      return {};
    case SchemaState::Kind::kForeign:
    case SchemaState::Kind::kUnreadable: return QStringLiteral("%1: %2: left as it is").arg(name, state.error);
  }
  return {};
}

QString CreateSchema(QSqlDatabase& db, const QString& begin, bool postgres) {
  QString error;
  bool created = ExecSql(db, begin, error);
  for (const QString& statement : CreateSchemaStatements(postgres)) {
    if (created) created = ExecSql(db, statement, error);
  }
  if (created) created = ExecSql(db, QStringLiteral("COMMIT"), error);
  if (created) return {};
  QString ignored;
  ExecSql(db, QStringLiteral("ROLLBACK"), ignored);
  return error;
}

QString UpgradeSchema(QSqlDatabase& db, const QString& begin, bool postgres) {
  QString error;
  bool upgraded = ExecSql(db, begin, error);
  if (upgraded && postgres) upgraded = ExecSql(db, PostgresSchemaLock(), error);
  // Read again under the write lock: the version seen before it may be another writer's past.
  if (upgraded) {
    for (const QString& statement : UpgradeSchemaStatements(ReadSchemaVersion(db), postgres)) {
      if (upgraded) upgraded = ExecSql(db, statement, error);
    }
  }
  if (upgraded) upgraded = ExecSql(db, QStringLiteral("COMMIT"), error);
  if (upgraded) return {};
  QString ignored;
  ExecSql(db, QStringLiteral("ROLLBACK"), ignored);
  return error;
}

}  // namespace qib2
