#pragma once
// When long work next lets the window's events run: once `interval` of work has passed since the
// last yield ended. Measured from the end, so that a slow yield (a repaint) does not make the next
// one due at once and the work still gets its share of the time.

#include <chrono>

namespace qib2 {

class YieldPacer {
 public:
  // The work starts now: the first yield is due one interval from here.
  void Restart() { last_ = Clock::now(); }

  // Runs `yield` when it is due and returns what it says; true when it is not due.
  template <typename Yield>
  bool YieldIfDue(std::chrono::milliseconds interval, Yield&& yield) {
    if (Clock::now() - last_ < interval) return true;
    const bool go_on = yield();
    last_ = Clock::now();
    return go_on;
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point last_ = Clock::now();
};

}  // namespace qib2
