#pragma once
// SIGINT, SIGTERM and SIGHUP as events of the event loop: a signal asks the program to end
// cleanly, and the ending itself (closing files, syncing them) must not run inside a signal
// handler. The signals are blocked and read from a signalfd, so no handler runs at all.

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace qib2 {

class TerminationSignals {
 public:
  // Blocks SIGINT, SIGTERM and SIGHUP for this thread and every thread it starts later, so make it before
  // any other thread. `on_signal` runs from the event loop, once per signal received.
  explicit TerminationSignals(std::function<void()> on_signal);
  // Unblocks the signals again; one still pending then ends the program the usual way.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  bool IsListening() const { return notifier_ != nullptr; }

 private:
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> on_signal_;
};

}  // namespace qib2
