#include "files/run_aside.h"

namespace qib2 {

bool RunAside(const std::function<void()>& work, const std::function<bool()>& keep_waiting, std::chrono::milliseconds poll) {
  if (!keep_waiting) {
    work();
    return true;
  }
  std::future<void> done = StartAside(work);
  if (!done.valid()) {
    work();  // no thread to spare
    return keep_waiting();
  }
  bool go_on = true;
  while (done.wait_for(poll) != std::future_status::ready) {
    if (go_on) go_on = keep_waiting();
  }
  done.get();
  return go_on;
}

}  // namespace qib2
