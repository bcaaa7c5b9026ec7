#include "live/recording.h"

#include <QDir>
#include <QFileInfo>

#include "files/file_presence.h"
#include "files/output_name.h"
#include "files/sync_data.h"
#include "files/write_target.h"

namespace qib2 {
namespace {

// Far more than one second's receptions can ever need; past it something else is wrong.
constexpr int kMaxSuffix = 999;

}  // namespace

QString RecordingName(const QDateTime& utc, int n) {
  QString name = QStringLiteral("QIB2_") + utc.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (n > 1) name += u'-' + QString::number(n);
  return name + QStringLiteral(".kss");
}

Recording::~Recording() { Close(); }

bool Recording::Create(const QString& folder, const QDateTime& utc) {
  const QFileInfo info(folder);
  if (!info.exists()) {
    error_ = QStringLiteral("the recording folder %1 does not exist").arg(folder);
    return false;
  }
  if (!info.isDir()) {
    error_ = QStringLiteral("%1 is not a folder").arg(folder);
    return false;
  }
  const QDir dir(folder);
  for (int n = 1; n <= kMaxSuffix; ++n) {
    const QString path = QDir::cleanPath(dir.filePath(RecordingName(utc, n)));
    const QString csv_path = OutputPath(path, u".csv");
    // A link takes its name as a file does, also one that leads nowhere.
    if (PathTaken(path) || PathTaken(csv_path)) continue;
    file_.setFileName(path);
    // NewOnly: a file or link that appeared since the check is never taken over or followed.
    if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
      path_ = path;
      csv_path_ = csv_path;
      return true;
    }
    if (PathTaken(path)) continue;
    error_ = QStringLiteral("cannot create %1: %2").arg(path, file_.errorString());
    return false;
  }
  error_ = QStringLiteral("every recording name of this second is taken in %1").arg(folder);
  return false;
}

std::int64_t Recording::Append(std::span<const std::uint8_t> bytes) {
  if (!file_.isOpen() || !error_.isEmpty()) return 0;
  std::int64_t done = 0;
  while (done < static_cast<std::int64_t>(bytes.size())) {
    const qint64 written =
        file_.write(reinterpret_cast<const char*>(bytes.data()) + done, static_cast<qint64>(bytes.size()) - done);
    if (written <= 0) {
      error_ = file_.errorString();
      break;
    }
    done += written;
  }
  size_ += done;
  if (const QString sync_error = SyncData(file_); !sync_error.isEmpty() && error_.isEmpty()) error_ = sync_error;
  return done;
}

bool Recording::Close() {
  if (!file_.isOpen()) return error_.isEmpty();
  if (const QString sync_error = SyncData(file_); !sync_error.isEmpty() && error_.isEmpty()) error_ = sync_error;
  if (QString missing = MissingFromPath(file_, path_); !missing.isEmpty()) {
    error_ = std::move(missing);
    missing_ = true;
  }
  file_.close();
  return error_.isEmpty();
}

}  // namespace qib2
