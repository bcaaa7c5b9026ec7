#pragma once
// Where an archive lives: a SQLite file given by its path, or a PostgreSQL database given as
// postgresql://user@host:port/dbname. A password never travels in the address: the PostgreSQL
// client library takes it from PGPASSWORD or ~/.pgpass when none is given.

#include <QString>
#include <optional>

namespace qib2 {

struct ArchiveLocation {
  enum class Kind : unsigned char { kSqlite, kPostgres };
  Kind kind = Kind::kSqlite;
  QString path;  // the SQLite file
  QString host;  // the rest: PostgreSQL only
  int port = 5432;
  QString user;
  QString database;

  bool IsPostgres() const { return kind == Kind::kPostgres; }
  // How messages name the archive; never holds a password.
  QString Display() const;
};

struct ParsedArchiveLocation {
  std::optional<ArchiveLocation> location;
  QString error;  // why not, when location is empty
};

// A postgresql:// (or postgres://) address in any case of letters, blanks around it ignored; any
// other text that looks like an address (a scheme and a slash, or a scheme and an "@") is refused,
// and no error repeats it. Anything else is a SQLite file's path.
ParsedArchiveLocation ParseArchiveLocation(const QString& text);

// The file begins as every SQLite database does: a file dropped on the window or given to it is
// opened as an archive rather than loaded as a capture.
bool IsSqliteFile(const QString& path);

}  // namespace qib2
