#include "files/growing_csv.h"

#include "beacon/decode.h"
#include "files/atomic_file.h"
#include "files/csv_line.h"
#include "files/file_presence.h"
#include "files/sync_data.h"

namespace qib2 {

GrowingCsv::GrowingCsv(const TextFormats& formats) : formats_(formats), line_(CsvLineRoom(formats), '\0') {}

GrowingCsv::~GrowingCsv() { Close(); }

bool GrowingCsv::Open(const QString& path) {
  path_ = path;
  file_.setFileName(path);
  // NewOnly creates the file or fails: a link at the name, even one leading nowhere, is never
  // followed. Unbuffered: every line reaches the file system when it is written, not when a buffer fills.
  if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
    error_ = file_.errorString();
    return false;
  }
  const std::string header = CsvHeaderLine();
  return Write(header.data(), static_cast<qint64>(header.size()));
}

void GrowingCsv::Add(std::int64_t, const BeaconFrame& frame) {
  if (!file_.isOpen() || Failed()) return;
  BeaconRecord record;
  DecodeBeacon(frame, record);
  const char* end = WriteCsvLine(line_.data(), record, formats_, memo_);
  if (Write(line_.data(), end - line_.data())) ++lines_;
}

bool GrowingCsv::Write(const char* bytes, qint64 size) {
  if (WriteAll(file_, {bytes, static_cast<std::size_t>(size)})) {
    size_ += size;
    return true;
  }
  error_ = file_.errorString();
  // A line cut short by a full disk is taken back: the file keeps whole lines only.
  file_.resize(size_);
  return false;
}

bool GrowingCsv::Close() {
  if (!file_.isOpen()) return !Failed();
  if (const QString sync_error = SyncData(file_); !sync_error.isEmpty() && !Failed()) error_ = sync_error;
  if (QString missing = MissingFromPath(file_, path_); !missing.isEmpty()) {
    error_ = std::move(missing);
    missing_ = true;
  }
  file_.close();
  return !Failed();
}

}  // namespace qib2
