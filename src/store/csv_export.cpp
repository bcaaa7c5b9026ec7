#include "store/csv_export.h"

#ifdef __linux__
#include <fcntl.h>
#endif

namespace qib2 {
namespace {

// The commit syncs the file's data to the disk before it renames it. Asking the disk to start on
// every finished stretch while later lines are still being formatted leaves the commit's sync
// little to wait for.
constexpr qint64 kWritebackStep = qint64{16} << 20;

}  // namespace

CsvWriter::~CsvWriter() {
  pipeline_.reset();
  if (file_) file_->cancelWriting();
}

bool CsvWriter::Open(const QString& path) {
  path_ = path;
  file_ = std::make_unique<QSaveFile>(path);
  if (!OpenUnbuffered(*file_) || !Write(CsvHeaderLine())) {
    error_ = write_error_.isEmpty() ? file_->errorString() : write_error_;
    file_->cancelWriting();
    file_.reset();
    return false;
  }
  return true;
}

bool CsvWriter::Write(std::string_view text) {
  if (!WriteAll(*file_, text)) {
    write_error_ = file_->errorString();
    return false;
  }
  written_ += static_cast<qint64>(text.size());
  if (written_ - writeback_start_ >= kWritebackStep) {
#ifdef __linux__
    // Only a hint: what the disk does not take now, the commit's sync writes.
    ::sync_file_range(file_->handle(), writeback_start_, written_ - writeback_start_, SYNC_FILE_RANGE_WRITE);
#endif
    writeback_start_ = written_;
  }
  return true;
}

void CsvWriter::Add(const BeaconRecord& record) {
  if (!file_) return;
  // The workers start with the first line: an export of the header alone needs none.
  if (!pipeline_) pipeline_ = std::make_unique<CsvPipeline>(formats_, [this](std::string_view text) { return Write(text); });
  pipeline_->Add(record);
}

WriteOutcome CsvWriter::Commit(const std::function<bool()>& keep_waiting) {
  WriteOutcome outcome{false, path_, error_};
  if (!file_) return outcome;
  const bool written = !pipeline_ || pipeline_->Finish(keep_waiting);
  pipeline_.reset();
  if (!written) {
    outcome.error = write_error_.isEmpty() ? QStringLiteral("the export was stopped") : write_error_;
  } else if (!file_->commit()) {  // a write that failed leaves the old file alone
    outcome.error = file_->errorString();
  }
  if (!outcome.error.isEmpty()) file_->cancelWriting();
  outcome.written = outcome.error.isEmpty();
  file_.reset();
  return outcome;
}

}  // namespace qib2
