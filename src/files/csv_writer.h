#pragma once
// The CSV export, a sink of a load. The file is written through a temporary file and renamed over
// the old one only when complete, so a failed or stopped export leaves the earlier file whole.
// Lines are decoded and formatted on worker threads while the load goes on (CsvPipeline).

#include <QSaveFile>
#include <chrono>
#include <functional>
#include <memory>

#include "beacon/beacon_sink.h"
#include "files/atomic_file.h"
#include "files/csv_pipeline.h"
#include "texts/text_formats.h"

namespace qib2 {

class CsvWriter final : public BeaconSink {
 public:
  // Writes to `path`; `source` is the capture the lines come from, which the export must never
  // replace (a capture named like its own export, or a link to it).
  CsvWriter(const TextFormats& formats, QString path, QString source = {});
  ~CsvWriter() override;  // an export that was not committed leaves no file behind

  // Creates the temporary file and writes the header line; the first beacon does it at the latest.
  bool Open();
  void Add(std::int64_t number, const BeaconFrame& frame) override;
  // Opens the export if no beacon did, waits for the last lines and renames the finished file over
  // the old one. While it waits, `keep_waiting` is asked now and then; when it returns false the
  // export is dropped.
  WriteOutcome Commit(const std::function<bool()>& keep_waiting = {});
  // What went wrong while opening, or an empty text.
  const QString& Error() const { return error_; }
  const QString& Path() const { return path_; }
  bool IsOpen() const { return file_ != nullptr; }

 private:
  bool Write(std::string_view text);

  const TextFormats& formats_;
  const QString source_;
  bool open_tried_ = false;
  std::unique_ptr<QSaveFile> file_;
  std::unique_ptr<CsvPipeline> pipeline_;  // after file_: it is stopped before the file goes
  QString path_;
  QString error_;
  QString write_error_;  // set by the pipeline's writer, read once the pipeline is done
  qint64 written_ = 0;
  qint64 writeback_start_ = 0;  // the data before it has been handed to the disk
};

}  // namespace qib2
