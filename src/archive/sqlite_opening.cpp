#include "archive/sqlite_opening.h"

#include <QFileInfo>
#include <QUrl>

namespace qib2 {

SqliteOpening PlanSqliteOpening(const QString& path, SqliteUse use, int busy_timeout_ms) {
  SqliteOpening opening{path, QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busy_timeout_ms), false};
  if (use == SqliteUse::kWrite) return opening;
  const QFileInfo file(path);
  if (use == SqliteUse::kRead && file.isWritable() && QFileInfo(file.absolutePath()).isWritable()) {
    opening.query_only = true;
    return opening;
  }
  opening.connect_options += QStringLiteral(";QSQLITE_OPEN_READONLY");
  // A writer at work keeps its -wal file beside the archive: then the read goes through the
  // writer's files. Without one the file is read as it lies, and nothing is made beside it.
  if (QFileInfo::exists(path + QStringLiteral("-wal"))) return opening;
  QUrl uri = QUrl::fromLocalFile(file.absoluteFilePath());
  uri.setQuery(QStringLiteral("immutable=1"));
  opening.database_name = uri.toString(QUrl::FullyEncoded);
  opening.connect_options += QStringLiteral(";QSQLITE_OPEN_URI");
  return opening;
}

}  // namespace qib2
