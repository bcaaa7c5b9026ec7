#include "files/csv_pipeline.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "beacon/decode.h"
#include "files/csv_line.h"

namespace qib2 {
namespace {

// A batch is formatted in about half a millisecond: small enough that the caller seldom waits for a
// free one and the window's yield is never held up for long, large enough that handing batches
// between threads costs next to nothing.
constexpr std::size_t kBatchRecords = 512;
constexpr unsigned kMaxWorkers = 4;

// Growing text without zero-filling what is about to be overwritten.
class TextBuffer {
 public:
  char* Reserve(std::size_t room) {
    if (capacity_ - size_ < room) {
      const std::size_t capacity = std::max(capacity_ * 2, size_ + room);
      auto grown = std::make_unique_for_overwrite<char[]>(capacity);
      if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
      data_ = std::move(grown);
      capacity_ = capacity;
    }
    return data_.get() + size_;
  }
  void EndAt(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void Clear() { size_ = 0; }
  std::string_view View() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace

struct CsvPipeline::Batch {
  std::vector<BeaconFrame> frames = std::vector<BeaconFrame>(kBatchRecords);
  std::size_t count = 0;
  std::uint64_t sequence = 0;
  TextBuffer text;
};

unsigned CsvPipeline::DefaultWorkers() {
  // The caller's thread cuts frames; the workers decode, format and write. More workers than cores would
  // only take turns.
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
}

CsvPipeline::CsvPipeline(const TextFormats& formats, Writer writer, unsigned workers)
    : formats_(formats), writer_(std::move(writer)), line_room_(CsvLineRoom(formats)) {
  // Two batches per worker keep every worker busy while the oldest batch is being written; the
  // caller fills one more.
  for (unsigned i = 0; i < 2 * workers + 1; ++i) {
    batches_.push_back(std::make_unique<Batch>());
    free_.push_back(batches_.back().get());
  }
  workers_.reserve(workers);
  try {
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Out of threads: the ones started share the work, or the caller does it all.
  }
}

CsvPipeline::~CsvPipeline() { StopWorkers(); }

void CsvPipeline::StopWorkers() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void CsvPipeline::Add(const BeaconFrame& frame) {
  if (filling_ == nullptr) {
    std::unique_lock lock(mutex_);
    batch_done_.wait(lock, [&] { return !free_.empty(); });
    filling_ = free_.back();
    free_.pop_back();
    filling_->count = 0;
    filling_->sequence = next_sequence_++;
  }
  filling_->frames[filling_->count++] = frame;
  if (filling_->count == kBatchRecords) Submit();
}

void CsvPipeline::Submit() {
  Batch* const batch = filling_;
  filling_ = nullptr;
  if (workers_.empty()) {
    // Without workers the caller formats and writes each batch itself, in order.
    FormatBatch(*batch, caller_memo_);
    const bool written = !write_failed_ && writer_(batch->text.View());
    const std::lock_guard lock(mutex_);
    if (!written) write_failed_ = true;
    free_.push_back(batch);
    ++next_to_write_;
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    queued_.push_back(batch);
  }
  work_ready_.notify_one();
}

bool CsvPipeline::Finish(const std::function<bool()>& keep_waiting, std::chrono::milliseconds poll) {
  if (filling_ != nullptr) Submit();
  std::unique_lock lock(mutex_);
  while (next_to_write_ != next_sequence_) {
    if (batch_done_.wait_for(lock, poll, [&] { return next_to_write_ == next_sequence_; })) break;
    if (keep_waiting) {
      lock.unlock();
      const bool go_on = keep_waiting();
      lock.lock();
      if (!go_on) return false;
    }
  }
  return !write_failed_;
}

void CsvPipeline::FormatBatch(Batch& batch, TextFormats::DateMemo& memo) const {
  batch.text.Clear();
  BeaconRecord record;
  for (std::size_t i = 0; i < batch.count; ++i) {
    DecodeBeacon(batch.frames[i], record);
    char* out = batch.text.Reserve(line_room_);
    batch.text.EndAt(WriteCsvLine(out, record, formats_, memo));
  }
}

void CsvPipeline::Work() {
  TextFormats::DateMemo memo;
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
    if (stopping_) return;
    Batch* batch = queued_.front();
    queued_.erase(queued_.begin());
    lock.unlock();
    FormatBatch(*batch, memo);
    lock.lock();
    formatted_.push_back(batch);
    if (writing_) continue;  // the thread that writes picks this batch up when its turn comes

    // This thread writes every batch whose turn has come; the others go on formatting.
    writing_ = true;
    for (;;) {
      const auto next =
          std::find_if(formatted_.begin(), formatted_.end(), [&](const Batch* b) { return b->sequence == next_to_write_; });
      if (next == formatted_.end() || stopping_) break;
      Batch* ready = *next;
      formatted_.erase(next);
      const bool write = !write_failed_;
      lock.unlock();
      const bool written = !write || writer_(ready->text.View());
      lock.lock();
      if (!written) write_failed_ = true;
      free_.push_back(ready);
      ++next_to_write_;
      batch_done_.notify_all();
    }
    writing_ = false;
  }
}

}  // namespace qib2
