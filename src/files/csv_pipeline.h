#pragma once
// Turns beacons into CSV text on worker threads and hands the text to a writer in beacon order,
// while the caller goes on cutting frames. The workers decode and format; beacons travel in
// batches of their frame bytes, and a fixed number of batches is in flight, so memory stays the
// same however long the capture is.
//
// The caller's thread adds beacons and finishes; the writer is called on a worker thread, by one
// thread at a time, batch after batch in the order the records were added.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "beacon/beacon_frame.h"
#include "texts/text_formats.h"

namespace qib2 {

class CsvPipeline {
 public:
  // Returns false when the text could not be written; nothing more is written after that.
  using Writer = std::function<bool(std::string_view text)>;

  // One worker per core, at most four.
  static unsigned DefaultWorkers();

  // With no workers (or none that could be started) the caller's thread formats and writes.
  CsvPipeline(const TextFormats& formats, Writer writer, unsigned workers = DefaultWorkers());
  // Stops the workers at once: text not yet written is dropped.
  ~CsvPipeline();
  CsvPipeline(const CsvPipeline&) = delete;
  CsvPipeline& operator=(const CsvPipeline&) = delete;

  // Waits, when every batch is in flight, until the oldest one has been written.
  void Add(const BeaconFrame& frame);

  // Hands over the last beacons and waits until all text is written. `keep_waiting` is asked
  // about every `poll` of waiting; when it returns false the wait ends and Finish returns false.
  // Returns false too when a write failed.
  bool Finish(const std::function<bool()>& keep_waiting = {}, std::chrono::milliseconds poll = std::chrono::milliseconds(5));

 private:
  struct Batch;
  void Submit();
  void Work();
  void FormatBatch(Batch& batch, TextFormats::DateMemo& memo) const;
  void StopWorkers();

  const TextFormats& formats_;
  Writer writer_;
  const std::size_t line_room_;

  std::mutex mutex_;
  std::condition_variable work_ready_;  // a batch waits to be formatted, or the workers stop
  std::condition_variable batch_done_;  // a batch has been written and is free again
  std::vector<std::unique_ptr<Batch>> batches_;
  std::vector<Batch*> free_;
  std::vector<Batch*> queued_;  // oldest first
  std::vector<Batch*> formatted_;
  Batch* filling_ = nullptr;  // owned by the caller's thread between Add calls
  std::uint64_t next_sequence_ = 0;
  std::uint64_t next_to_write_ = 0;
  bool writing_ = false;
  bool write_failed_ = false;
  bool stopping_ = false;
  TextFormats::DateMemo caller_memo_;  // for the caller's thread when it formats itself
  std::vector<std::thread> workers_;
};

}  // namespace qib2
