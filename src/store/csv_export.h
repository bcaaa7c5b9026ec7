#pragma once
// The CSV export. The file is written through a temporary file and renamed over the old one only
// when complete, so a failed or stopped export leaves the earlier file whole. Lines are formatted
// on worker threads while the load goes on decoding (CsvPipeline).

#include <QSaveFile>
#include <chrono>
#include <functional>
#include <memory>

#include "store/beacon_record.h"
#include "store/csv_line.h"
#include "store/csv_pipeline.h"
#include "store/output_file.h"
#include "telemetry/display_text.h"

namespace qib2 {

class CsvWriter {
 public:
  explicit CsvWriter(const TextFormats& formats) : formats_(formats) {}
  ~CsvWriter();  // an export that was not committed leaves no file behind

  // Creates the temporary file and writes the header line.
  bool Open(const QString& path);
  void Add(const BeaconRecord& record);
  // Waits for the last lines and renames the finished file over the old one. While it waits,
  // `keep_waiting` is asked now and then; when it returns false the export is dropped.
  WriteOutcome Commit(const std::function<bool()>& keep_waiting = {});
  // What went wrong while opening, or an empty text.
  const QString& Error() const { return error_; }
  bool IsOpen() const { return file_ != nullptr; }

 private:
  bool Write(std::string_view text);

  const TextFormats& formats_;
  std::unique_ptr<QSaveFile> file_;
  std::unique_ptr<CsvPipeline> pipeline_;  // after file_: it is stopped before the file goes
  QString path_;
  QString error_;
  QString write_error_;  // set by the pipeline's writer, read once the pipeline is done
  qint64 written_ = 0;
  qint64 writeback_start_ = 0;  // the data before it has been handed to the disk
};

}  // namespace qib2
