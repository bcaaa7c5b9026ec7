#pragma once
// What the window shows while a load runs: the busy cursor from the start, and a progress bar in
// the status strip once the load has taken longer than a moment.

#include <chrono>

#include "load/capture_loader.h"

class QProgressBar;

namespace qib2::ui {

class LoadIndicator {
 public:
  LoadIndicator(QProgressBar* bar, std::chrono::milliseconds bar_delay);
  ~LoadIndicator();
  LoadIndicator(const LoadIndicator&) = delete;
  LoadIndicator& operator=(const LoadIndicator&) = delete;

  void Update(const LoadProgress& progress);
  // Normal cursor, bar gone. Runs once, whichever way the load ends.
  void Finish();

 private:
  QProgressBar* bar_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds bar_delay_;
  bool busy_ = true;
};

}  // namespace qib2::ui
