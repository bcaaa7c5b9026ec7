#pragma once
// An archive of every beacon ever heard: each distinct beacon once, as its 245 frame bytes, with
// its FCPU time, reset count, a unique hash of the bytes (BeaconHasher: the FCPU time, then the
// SHA-256), and the capture or reception that first brought it; every reception of it (which
// capture or live reception, so which station, heard it when: archive_receptions.h); and every
// capture imported. No decoded value is stored: a record is decoded from the bytes whenever it is
// needed, so every text is exactly the capture CSV's.
//
// The same code serves a SQLite file (WAL, with a busy timeout, so a live reception and a batch
// import can write at once) and a PostgreSQL database, through Qt SQL; where the two differ, the
// archive's backend (archive_backend.h) does it the way of its own kind. Each Archive owns one
// connection of its own, named uniquely and removed when it goes; it is used on the thread that
// opened it.

#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <memory>

#include "archive/archive_location.h"
#include "archive/archive_schema.h"

class QSqlQuery;

namespace qib2 {

class ArchiveBackend;

class Archive {
 public:
  enum class Access : unsigned char { kRead, kWrite };

  struct Opened {
    std::unique_ptr<Archive> archive;
    QString error;  // why not, when archive is null
  };
  // With kWrite, a missing SQLite file or an empty database becomes a new archive. Anything that
  // is not an archive, or one of a newer schema, is refused before a single byte is written.
  static Opened Open(const ArchiveLocation& location, Access access);

  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  const ArchiveLocation& Location() const { return location_; }
  QSqlDatabase& Database() { return db_; }
  const ArchiveBackend& Backend() const { return *backend_; }
  // The file the archive lives in, which no export may replace; empty for a server.
  QString OwnFile() const;

  // A write transaction that waits for another writer instead of failing at its first write.
  bool Begin(QString& error);
  bool Commit(QString& error);
  void Rollback();

  // Whether the database server still answers (a restarted server has closed every connection);
  // a file is always there. Runs no statement on a connection Qt has closed.
  bool Reachable();
  // A database server's connection opened anew, after Reachable() said no: false and why while
  // the server cannot be reached yet. Statements prepared on the old connection are void.
  bool Reconnect(QString& error);

  // The beacons stored; -1 when the count cannot be read.
  std::int64_t BeaconCount();
  // The newest beacon's id: the count while no beacon was ever taken out. It is read from the end
  // of the key, so it costs nothing at any size, where a count reads a whole index: for progress.
  std::int64_t LastBeaconId();

  // A SQLite writer that found its file whole leaves that verdict on it once the connection has
  // closed (sqlite_verdict.h), unless damage was met meanwhile.
  void KeepVerdictOnClose() { keep_verdict_ = true; }
  // Damage met on the way (a page SQLite found malformed): the next writer checks every page.
  void NoteDamage();

 private:
  friend class ArchiveConnection;
  static std::unique_ptr<Archive> Adopt(ArchiveLocation location, QSqlDatabase db, QString connection_name);
  Archive(ArchiveLocation location, QSqlDatabase db, QString connection_name);

  ArchiveLocation location_;
  std::unique_ptr<ArchiveBackend> backend_;
  QSqlDatabase db_;
  QString connection_name_;
  bool keep_verdict_ = false;
  bool damage_met_ = false;
};

// The error of a statement, in one line.
QString SqlError(const QSqlQuery& query);

// A new Qt connection named `connection_name` to `location`, not yet open: its driver and its
// address. No password is set: the PostgreSQL client library reads PGPASSWORD or ~/.pgpass.
QSqlDatabase AddArchiveDatabase(const ArchiveLocation& location, const QString& connection_name);

}  // namespace qib2
