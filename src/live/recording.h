#pragma once
// The recording of a reception: every byte received, in the order received, in one capture file
// that File > Open and the batch command read like any other. Its name comes from the clock
// alone, never from the bytes received, and no existing file is ever opened for writing.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstdint>
#include <span>

namespace qib2 {

// "QIB2_<UTC yyyyMMdd-HHmmss>.kss"; from n = 2 on with "-n" before the extension.
QString RecordingName(const QDateTime& utc, int n = 1);

class Recording {
 public:
  Recording() = default;
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // Creates the recording in `folder`, named after `utc`, with the next free suffix when that name,
  // or the name of the CSV beside it, is taken. False with Error() when the folder cannot take it.
  bool Create(const QString& folder, const QDateTime& utc);

  // Appends `bytes` and syncs them to the disk, so that a crash or a power cut loses at most the
  // bytes of the append under way. Returns how many bytes reached the file: fewer than given when
  // a write failed (a full disk), with Error() saying why; after that nothing more is written.
  std::int64_t Append(std::span<const std::uint8_t> bytes);
  // Syncs and closes. False when any write failed, or when the file is no longer at its path.
  bool Close();
  // The recording was gone from its path when it was closed.
  bool Missing() const { return missing_; }

  const QString& Path() const { return path_; }
  // The CSV beside the recording, by the base-name rule of every export.
  const QString& CsvPath() const { return csv_path_; }
  const QString& Error() const { return error_; }
  std::int64_t Size() const { return size_; }

 private:
  QFile file_;
  QString path_;
  QString csv_path_;
  QString error_;
  std::int64_t size_ = 0;
  bool missing_ = false;
};

}  // namespace qib2
