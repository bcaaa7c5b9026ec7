#pragma once
// The CSV of a live reception: created under its final name and grown by one line per beacon as
// the beacons arrive, each line handed to the file system at once, so that whatever ends the
// program leaves a CSV of every beacon so far. Header and lines are the capture CSV's, so the
// finished file is byte for byte what a load of the recording writes.

#include <QFile>
#include <QString>
#include <cstdint>
#include <string>

#include "beacon/beacon_sink.h"
#include "texts/text_formats.h"

namespace qib2 {

class GrowingCsv final : public BeaconSink {
 public:
  explicit GrowingCsv(const TextFormats& formats);
  ~GrowingCsv() override;
  GrowingCsv(const GrowingCsv&) = delete;
  GrowingCsv& operator=(const GrowingCsv&) = delete;

  // Creates `path`, which must not exist yet (nothing is ever overwritten), and writes the header.
  bool Open(const QString& path);
  // Writes the beacon's line. After a failed write nothing more is written.
  void Add(std::int64_t number, const BeaconFrame& frame) override;
  // Syncs the data to the disk and closes the file. False when any write failed, or when the file
  // is no longer at its path.
  bool Close();
  // The file was gone from its path when it was closed: nothing of it is there to read.
  bool Missing() const { return missing_; }

  bool Failed() const { return !error_.isEmpty(); }
  // Why the CSV stopped growing, or an empty text.
  const QString& Error() const { return error_; }
  const QString& Path() const { return path_; }
  // Beacon lines in the file: after a failed write the file ends after the last whole line.
  std::int64_t Lines() const { return lines_; }

 private:
  bool Write(const char* bytes, qint64 size);

  const TextFormats& formats_;
  QFile file_;
  QString path_;
  QString error_;
  std::string line_;
  TextFormats::DateMemo memo_;
  qint64 size_ = 0;  // bytes of whole lines in the file
  std::int64_t lines_ = 0;
  bool missing_ = false;
};

}  // namespace qib2
