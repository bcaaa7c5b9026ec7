#pragma once
// The CSV export: a header line and one line per beacon, every field followed by ";", lines
// ended by CR LF, UTF-8. The file is written through a temporary file and renamed over the old
// one only when complete, so a failed export leaves the earlier file whole.

#include <QSaveFile>
#include <memory>
#include <string>

#include "store/beacon_record.h"
#include "store/output_file.h"
#include "telemetry/display_text.h"

namespace qib2 {

// "FCPU_Time;" then the caption label of every channel 4..148 with its trailing blanks and ";".
std::string CsvHeaderLine();
// The FCPU date-time text, then every channel 4..148 by the pattern "0.00"; no value is empty.
void AppendCsvLine(std::string& out, const BeaconRecord& record, const TextFormats& formats);

class CsvWriter {
 public:
  explicit CsvWriter(const TextFormats& formats) : formats_(formats) {}
  ~CsvWriter();  // an export that was not committed leaves no file behind

  // Creates the temporary file and writes the header line.
  bool Open(const QString& path);
  void Add(const BeaconRecord& record);
  // Renames the finished file over the old one.
  WriteOutcome Commit();
  // What went wrong so far, or an empty text.
  const QString& Error() const { return error_; }
  bool IsOpen() const { return file_ != nullptr; }

 private:
  void Flush();

  const TextFormats& formats_;
  std::unique_ptr<QSaveFile> file_;
  std::string buffer_;
  QString path_;
  QString error_;
};

}  // namespace qib2
