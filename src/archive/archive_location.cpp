#include "archive/archive_location.h"

#include <QFile>
#include <QUrl>

namespace qib2 {

QString ArchiveLocation::Display() const {
  if (!IsPostgres()) return path;
  QUrl url;
  url.setScheme(QStringLiteral("postgresql"));
  url.setUserName(user);
  url.setHost(host);
  url.setPort(port);
  url.setPath(QLatin1Char('/') + database);
  return url.toString();
}

bool IsSqliteFile(const QString& path) {
  static constexpr char kHeader[] = "SQLite format 3";  // and its terminating zero: 16 bytes
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return file.read(sizeof kHeader) == QByteArray(kHeader, sizeof kHeader);
}

ParsedArchiveLocation ParseArchiveLocation(const QString& text) {
  if (text.isEmpty()) return {std::nullopt, QStringLiteral("no archive given")};
  const bool postgres = text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"));
  if (!postgres) {
    ArchiveLocation file;
    file.path = text;
    return {file, {}};
  }

  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return {std::nullopt, QStringLiteral("not a postgresql://user@host:port/dbname address")};
  // Checked before anything else is said about the address, so that no message repeats it.
  if (!url.password().isEmpty()) {
    return {std::nullopt, QStringLiteral("a password does not belong in the address: set PGPASSWORD or use ~/.pgpass")};
  }
  ArchiveLocation location;
  location.kind = ArchiveLocation::Kind::kPostgres;
  location.host = url.host();
  location.port = url.port(5432);
  location.user = url.userName();
  location.database = url.path().mid(1);
  if (location.host.isEmpty() || location.database.isEmpty() || location.database.contains(QLatin1Char('/')) ||
      url.hasQuery() || url.hasFragment()) {
    return {std::nullopt, QStringLiteral("not a postgresql://user@host:port/dbname address")};
  }
  return {location, {}};
}

}  // namespace qib2
