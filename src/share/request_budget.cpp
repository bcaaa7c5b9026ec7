/*
 * Counts unsettled requests over a sliding window, in a time-ordered deque and a count per key
 * that must change together.
 */
#include "share/request_budget.h"

#include <algorithm>

namespace qib2 {

void RequestBudget::Forget(Clock::time_point now) {
  const Clock::time_point start = now - limits_.window;
  // An entry exactly one window old goes too, so a request may start at the very moment
  // BlockedUntil gave.
  while (!unsettled_.empty() && unsettled_.front().first <= start) {
    const auto key = per_key_.find(unsettled_.front().second);
    if (key != per_key_.end() && --key->second <= 0) per_key_.erase(key);
    unsettled_.pop_front();
  }
}

std::optional<RequestBudget::Clock::time_point> RequestBudget::BlockedUntil(std::int64_t key, Clock::time_point now) {
  Forget(now);
  std::optional<Clock::time_point> until;
  const auto in_all = static_cast<std::size_t>(std::max(1, limits_.in_all));
  // With 5 entries and a limit of 3, index 2 must expire before fewer than 3 remain.
  if (unsettled_.size() >= in_all) until = unsettled_[unsettled_.size() - in_all].first + limits_.window;
  const auto found = per_key_.find(key);
  if (found != per_key_.end() && found->second >= std::max(1, limits_.per_key)) {
    // The oldest of this key's requests in the window frees the next one.
    const auto oldest =
        std::find_if(unsettled_.begin(), unsettled_.end(), [&](const auto& entry) { return entry.second == key; });
    // A count above zero means the deque holds this key, so the search finds an entry.
    const Clock::time_point free = oldest->first + limits_.window;
    // Both limits must clear, so the later moment wins.
    until = until ? std::max(*until, free) : free;
  }
  return until;
}

void RequestBudget::SpendUnsettled(std::int64_t key, Clock::time_point now) {
  Forget(now);
  unsettled_.emplace_back(now, key);
  ++per_key_[key];
}

}  // namespace qib2
