#pragma once
// How many requests a sender may still make: a safety net under every backoff. Whatever goes
// wrong (a row that cannot be settled, a server that answers in ways nothing else foresaw),
// requests that settle nothing (failed, refused for now, or taken by the server but not out of
// the queue) number at most `per_key` a minute for one beacon and `in_all` a minute together. A
// request that settles its beacon spends nothing: a backlog drains as fast as the server takes it,
// and the budget keeps no more than a minute's unsettled requests in memory.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace qib2 {

struct RequestBudgetLimits {
  int per_key = 3;
  int in_all = 120;
  std::chrono::milliseconds window{std::chrono::minutes(1)};
};

class RequestBudget {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RequestBudget(RequestBudgetLimits limits = {}) : limits_(limits) {}

  // Whether a request for `key` may start at `now`; when not, the moment it may.
  std::optional<Clock::time_point> BlockedUntil(std::int64_t key, Clock::time_point now);
  // A request for `key` settled nothing, as its answer came in at `now` (calls in time order).
  void SpendUnsettled(std::int64_t key, Clock::time_point now);

 private:
  void Forget(Clock::time_point now);

  RequestBudgetLimits limits_;
  std::deque<std::pair<Clock::time_point, std::int64_t>> unsettled_;  // oldest first
  std::map<std::int64_t, int> per_key_;                               // counts within the window
};

}  // namespace qib2
