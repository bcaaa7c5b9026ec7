#pragma once
// The one way the core runs a long job off the caller's thread: the job runs on a thread of its
// own while the caller's thread keeps asking `keep_waiting`, which is where a window handles its
// events and a batch run notices a stop.

#include <chrono>
#include <functional>

namespace qib2 {

// Runs `work` aside and asks `keep_waiting` about every `poll` until it is done. Once
// `keep_waiting` returns false it is not asked again, but `work` is always finished: half a job is
// no result, and whatever it uses must outlive it. Without `keep_waiting`, or when no thread can be
// started, `work` runs on the caller's thread. Returns false when `keep_waiting` said stop.
bool RunAside(const std::function<void()>& work, const std::function<bool()>& keep_waiting,
              std::chrono::milliseconds poll = std::chrono::milliseconds(5));

}  // namespace qib2
