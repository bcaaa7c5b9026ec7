#include "archive/postgres_backend.h"

#include <QByteArray>
#include <QSqlQuery>
#include <algorithm>
#include <array>
#include <utility>

#include "archive/archive_backend.h"
#include "archive/archive_connection.h"
#include "archive/beacon_row.h"
#include "archive/postgres_copy.h"
#include "beacon/decode.h"

namespace qib2 {
namespace {

class PostgresBackend final : public ArchiveBackend {
 public:
  Archive::Opened Open(const ArchiveLocation& location, Archive::Access access) const override {
    const QString name = location.Display();
    ArchiveConnection connection(location);
    if (const QString error = connection.Open(); !error.isEmpty())
      return {nullptr, QStringLiteral("%1: cannot open: %2").arg(name, error)};
    QSqlDatabase& db = connection.Db();
    SchemaState state = ReadSchemaState(db, true);
    if (QString refused = CheckSchemaState(state, name); !refused.isEmpty()) return {nullptr, refused};
    if (access == Archive::Access::kRead) {
      if (state.kind == SchemaState::Kind::kEmpty)
        return {nullptr, QStringLiteral("%1: not a QIB-2 archive: an empty database").arg(name)};
      return {connection.HandTo(location), {}};
    }
    if (state.kind == SchemaState::Kind::kEmpty) {
      if (const QString error = CreateSchema(db, BeginStatement(), true); !error.isEmpty()) {
        return {nullptr, QStringLiteral("%1: cannot create the archive: %2").arg(name, error)};
      }
      // Another writer may have created it first, with a schema of its own.
      state = ReadSchemaState(db, true);
      if (QString refused = CheckSchemaState(state, name); !refused.isEmpty()) return {nullptr, refused};
    }
    if (state.version < kArchiveSchemaVersion) {
      if (const QString error = UpgradeSchema(db, BeginStatement(), true); !error.isEmpty()) {
        return {nullptr, QStringLiteral("%1: cannot bring the archive up to date (nothing changed): %2").arg(name, error)};
      }
    }
    return {connection.HandTo(location), {}};
  }

  QString BeginStatement() const override { return QStringLiteral("BEGIN"); }

  QString OwnFile(const ArchiveLocation&) const override { return {}; }

  std::unique_ptr<BeaconInsert> NewInsert(Archive& archive, QString& error) const override {
    return NewPostgresCopyInsert(archive, error);
  }

  ArchiveRead ReadAll(Archive& archive, BeaconStore& store, const std::function<bool(std::int64_t)>& keep_going) const override {
    // The server sorts by its time index and streams the rows.
    return ReadArchive(archive, {}, store, keep_going);
  }
};

}  // namespace

std::unique_ptr<ArchiveBackend> NewPostgresBackend() { return std::make_unique<PostgresBackend>(); }

}  // namespace qib2
