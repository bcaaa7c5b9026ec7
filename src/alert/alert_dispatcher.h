#pragma once
// Sends alerts to their targets on a thread of its own, so that a slow or hanging hook never
// holds up the reception or the server that raised them: Post only hands the alert over.
//
// Each target gets every alert in the order posted, one at a time. An attempt that fails (no
// connection, no 2xx answer within the transfer timeout, a command that does not exit 0 within
// its timeout) is one line on the log and is tried again after 1, 2, 4 ... up to 60 s, or after
// the Retry-After of a 429 or 503 answer when that is longer, for up to 10 minutes from its first
// attempt; then it is given up with a line, and the next one goes.
// Meanwhile later alerts wait, up to `queue_limit` per target: beyond that the oldest waiting
// one is dropped, and the log says how many were. Before any target sees an alert, the channel's
// rate limit applies (see AlertRate).

#include <QString>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "alert/alert_targets.h"
#include "alert/limit_alert.h"

class QObject;

namespace qib2 {

struct AlertDelivery {
  std::vector<WebhookTarget> webhooks;
  std::vector<CommandTarget> commands;
  int per_minute = 6;  // alerts of one channel in any 60 s
  std::size_t queue_limit = 1000;
  std::chrono::milliseconds first_wait{std::chrono::seconds(1)};
  std::chrono::milliseconds longest_wait{std::chrono::minutes(1)};
  std::chrono::milliseconds retry_for{std::chrono::minutes(10)};
  std::chrono::milliseconds transfer_timeout{std::chrono::seconds(10)};
  std::chrono::milliseconds command_timeout{std::chrono::seconds(30)};
};

struct AlertCounts {
  std::int64_t posted = 0;
  std::int64_t delivered = 0;     // counted per target
  std::int64_t given_up = 0;      // per target, after retrying for the whole time
  std::int64_t dropped = 0;       // per target, over the queue's limit
  std::int64_t rate_dropped = 0;  // held back by the rate limit and replaced or outdated
};

class AlertDispatcher {
 public:
  // One line per failure; the default writes "qib2-decode: LINE" to stderr. Called on the
  // dispatcher's thread.
  using LogLine = std::function<void(const QString&)>;

  explicit AlertDispatcher(AlertDelivery delivery, LogLine log = {});
  ~AlertDispatcher();
  AlertDispatcher(const AlertDispatcher&) = delete;
  AlertDispatcher& operator=(const AlertDispatcher&) = delete;

  // From any thread; returns at once.
  void Post(const LimitAlert& alert);
  // Waits up to `limit` until every target has nothing left to send (alerts held by the rate
  // limit are not waited for); false when some were still waiting. Then nothing more goes out.
  bool Finish(std::chrono::milliseconds limit);

  AlertCounts Counts() const;

 private:
  class Worker;
  QThread thread_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::unique_ptr<Worker> worker_;
  QObject* context_ = nullptr;  // lives on thread_: where the worker runs
  bool finished_ = false;       // under the mutex
};

}  // namespace qib2
