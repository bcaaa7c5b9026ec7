#include "support/archive_backend.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "archive/archive.h"

namespace qib2::archivetest {
namespace {

// A one-off connection for a few statements, removed when done.
bool RunOn(const ArchiveLocation& location, const QStringList& statements, QString& error) {
  const QString name = QStringLiteral("archive-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  bool ok = true;
  {
    QSqlDatabase db = AddArchiveDatabase(location, name);
    if (!db.open()) {
      error = db.lastError().text();
      ok = false;
    }
    for (const QString& sql : statements) {
      if (!ok) break;
      QSqlQuery query(db);
      if (!query.exec(sql)) {
        error = query.lastError().text();
        ok = false;
      }
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return ok;
}

QString ReadLine(const QString& path) { return QString::fromStdString(test::ReadAll(path)).trimmed(); }

}  // namespace

std::unique_ptr<ArchivePlace> ArchivePlace::Make(Backend backend, QString& why) {
  std::unique_ptr<ArchivePlace> place(new ArchivePlace());
  if (backend == Backend::kSqlite) {
    place->location_.path = place->dir_.Path(QStringLiteral("archive.qib2db"));
    return place;
  }
  const QString state = qEnvironmentVariable("QIB2_TEST_PG_STATE");
  if (state.isEmpty()) {
    why = QStringLiteral("QIB2_TEST_PG_STATE is not set: run through CTest, which starts the server");
    return nullptr;
  }
  const QString url = ReadLine(state + QStringLiteral("/url"));
  // The client library reads the password here, exactly as it does for a user of the program.
  qputenv("PGPASSWORD", ReadLine(state + QStringLiteral("/password")).toUtf8());
  const ParsedArchiveLocation server = ParseArchiveLocation(url);
  if (!server.location) {
    why = QStringLiteral("no server address in %1/url").arg(state);
    return nullptr;
  }
  const QString database = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
  if (!RunOn(*server.location, {QStringLiteral("CREATE DATABASE %1").arg(database)}, why)) return nullptr;
  place->server_url_ = url;
  place->location_ = *server.location;
  place->location_.database = database;
  return place;
}

ArchivePlace::~ArchivePlace() {
  if (server_url_.isEmpty()) return;
  QString ignored;
  RunOn(*ParseArchiveLocation(server_url_).location,
        {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(location_.database)}, ignored);
}

QString ArchivePlace::Address() const { return location_.IsPostgres() ? location_.Display() : location_.path; }

bool ArchivePlace::Execute(const QString& sql, QString& error) const { return RunOn(location_, {sql}, error); }

}  // namespace qib2::archivetest
