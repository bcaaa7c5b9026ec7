#include "store/csv_export.h"

namespace qib2 {
namespace {

constexpr std::size_t kFlushSize = 1 << 20;
constexpr char kLineEnd[] = "\r\n";

}  // namespace

std::string CsvHeaderLine() {
  std::string line = "FCPU_Time;";
  for (int k = kFirstValueChannel; k <= kChannelCount; ++k) {
    line += LabelCaption(k);
    line += ';';
  }
  line += kLineEnd;
  return line;
}

void AppendCsvLine(std::string& out, const BeaconRecord& record, const TextFormats& formats) {
  formats.AppendDateTime(out, UnixToDate(record.FcpuTime));
  out += ';';
  for (int k = kFirstValueChannel; k <= kChannelCount; ++k) {
    formats.AppendFixed2(out, record.Value(k));
    out += ';';
  }
  out += kLineEnd;
}

CsvWriter::~CsvWriter() {
  if (file_) file_->cancelWriting();
}

bool CsvWriter::Open(const QString& path) {
  path_ = path;
  file_ = std::make_unique<QSaveFile>(path);
  if (!file_->open(QIODevice::WriteOnly)) {
    error_ = file_->errorString();
    file_.reset();
    return false;
  }
  buffer_ = CsvHeaderLine();
  return true;
}

void CsvWriter::Add(const BeaconRecord& record) {
  if (!file_) return;
  AppendCsvLine(buffer_, record, formats_);
  if (buffer_.size() >= kFlushSize) Flush();
}

void CsvWriter::Flush() {
  if (!file_ || buffer_.empty()) return;
  if (file_->write(buffer_.data(), static_cast<qint64>(buffer_.size())) != static_cast<qint64>(buffer_.size()) &&
      error_.isEmpty()) {
    error_ = file_->errorString();
  }
  buffer_.clear();
}

WriteOutcome CsvWriter::Commit() {
  WriteOutcome outcome{false, path_, error_};
  if (!file_) return outcome;
  Flush();
  // A write that failed once leaves the old file alone: QSaveFile then discards the temporary.
  if (error_.isEmpty() && !file_->commit()) error_ = file_->errorString();
  if (!error_.isEmpty()) file_->cancelWriting();
  outcome.written = error_.isEmpty();
  outcome.error = error_;
  file_.reset();
  return outcome;
}

}  // namespace qib2
