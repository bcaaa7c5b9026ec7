#include "archive/archive_location.h"

#include <QFile>
#include <QRegularExpression>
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

namespace {

const QString kAddressForm = QStringLiteral("not a postgresql://user@host:port/dbname address");

// A scheme followed by a slash, or any "word:" in a text that holds an "@", is an address someone
// meant for a server, perhaps with a password in it: never taken for a file, whose errors would
// repeat it. A file whose name looks like that is still reached as ./name.
bool LooksLikeAddress(const QString& text) {
  static const QRegularExpression kScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  const QRegularExpressionMatch scheme = kScheme.match(text);
  if (!scheme.hasMatch()) return false;
  return text.mid(scheme.capturedLength()).startsWith(QLatin1Char('/')) || text.contains(QLatin1Char('@'));
}

}  // namespace

ParsedArchiveLocation ParseArchiveLocation(const QString& given) {
  if (given.trimmed().isEmpty()) return {std::nullopt, QStringLiteral("no archive given")};
  const QString text = given.trimmed();
  const bool postgres = text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
                        text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
  if (!postgres) {
    // Neither the address nor any part of it is repeated: it may hold a password.
    if (LooksLikeAddress(text)) {
      return {std::nullopt, kAddressForm + QStringLiteral(" (a file whose name looks like an address: write it as ./name)")};
    }
    ArchiveLocation file;
    file.path = given;
    return {file, {}};
  }

  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return {std::nullopt, kAddressForm};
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
  if (location.host.isEmpty() || location.database.isEmpty() || location.database.contains(QLatin1Char('/')) || url.hasQuery() ||
      url.hasFragment()) {
    return {std::nullopt, kAddressForm};
  }
  return {location, {}};
}

}  // namespace qib2
