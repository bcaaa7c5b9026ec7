#include "files/csv_writer.h"

#include <cerrno>
#include <cstring>

#include "files/csv_line.h"
#include "files/output_name.h"
#include "files/run_aside.h"
#include "files/sync_data.h"

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qib2 {
namespace {

// The commit syncs the file's data to the disk before it renames it. Asking the disk to start on
// every finished stretch while later lines are still being formatted leaves the commit's sync
// little to wait for.
constexpr qint64 kWritebackStep = qint64{16} << 20;

// The commit's sync of a large export takes a good part of a second. Done first on a thread of
// its own it leaves the caller free to keep its yield; the commit's own sync then finds nothing
// left to write. Returns why the export ends here (stopped, or the sync failed), or empty text.
QString SyncWhileWaiting(QSaveFile& file, const std::function<bool()>& keep_waiting) {
  if (!keep_waiting) return {};
  QString lost;
  // The file stays open until the sync is done with it, also when the export is dropped.
  const bool go_on = RunAside([&] { lost = SyncData(file); }, keep_waiting);
  // Lost data is reported only once, to this sync: the commit's own sync would pass and hide it.
  // A file system that cannot sync at all is no failure, as it is none for the commit.
  if (!lost.isEmpty()) return lost;
  if (!go_on) return QStringLiteral("the export was stopped");
  return {};
}

}  // namespace

CsvWriter::CsvWriter(const TextFormats& formats, QString path, QString source)
    : formats_(formats), source_(std::move(source)), path_(std::move(path)) {}

CsvWriter::~CsvWriter() {
  pipeline_.reset();
  if (file_) file_->cancelWriting();
}

bool CsvWriter::Open() {
  open_tried_ = true;
  if (!source_.isEmpty() && WouldReplaceCapture(path_, source_)) {
    error_ = QStringLiteral("the export would replace the capture file itself");
    return false;
  }
  file_ = std::make_unique<QSaveFile>();
  if (const QString refused = OpenToReplace(*file_, path_); !refused.isEmpty()) {
    error_ = refused;
    file_.reset();
    return false;
  }
  if (!Write(CsvHeaderLine())) {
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

void CsvWriter::Add(std::int64_t, const BeaconFrame& frame) {
  if (!open_tried_) Open();
  if (!file_) return;
  // The workers start with the first line: an export of the header alone needs none.
  if (!pipeline_) pipeline_ = std::make_unique<CsvPipeline>(formats_, [this](std::string_view text) { return Write(text); });
  pipeline_->Add(frame);
}

WriteOutcome CsvWriter::Commit(const std::function<bool()>& keep_waiting) {
  if (!open_tried_) Open();
  WriteOutcome outcome{false, path_, error_};
  if (!file_) return outcome;
  const bool written = !pipeline_ || pipeline_->Finish(keep_waiting);
  pipeline_.reset();
  if (!written) {
    outcome.error = write_error_.isEmpty() ? QStringLiteral("the export was stopped") : write_error_;
  } else if (const QString sync_error = SyncWhileWaiting(*file_, keep_waiting); !sync_error.isEmpty()) {
    outcome.error = sync_error;
  } else if (!file_->commit()) {  // a write that failed leaves the old file alone
    outcome.error = file_->errorString();
  }
  if (!outcome.error.isEmpty()) file_->cancelWriting();
  outcome.written = outcome.error.isEmpty();
  file_.reset();
  return outcome;
}

}  // namespace qib2
