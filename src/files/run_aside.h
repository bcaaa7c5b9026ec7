#pragma once
// The one way the core runs a long job off the caller's thread: the job runs on a thread of its
// own while the caller's thread keeps asking `keep_waiting`, which is where a window handles its
// events and a batch run notices a stop.

#include <chrono>
#include <functional>
#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace qib2 {

// Runs `work` aside and asks `keep_waiting` about every `poll` until it is done. Once
// `keep_waiting` returns false it is not asked again, but `work` is always finished: half a job is
// no result, and whatever it uses must outlive it. Without `keep_waiting`, or when no thread can be
// started, `work` runs on the caller's thread. Returns false when `keep_waiting` said stop.
bool RunAside(const std::function<void()>& work, const std::function<bool()>& keep_waiting,
              std::chrono::milliseconds poll = std::chrono::milliseconds(5));

// Starts `work` on a thread of its own, for a caller that goes on with its own work meanwhile and
// collects the result from the future. The future is empty when no thread can be started; `work`
// is gone then, so whatever the caller still needs must not live only inside it.
template <typename Work>
std::future<std::invoke_result_t<std::decay_t<Work>>> StartAside(Work&& work) {
  try {
    return std::async(std::launch::async, std::forward<Work>(work));
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace qib2
