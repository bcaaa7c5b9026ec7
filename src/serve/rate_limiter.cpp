#include "serve/rate_limiter.h"

#include <cmath>

namespace qib2 {

std::chrono::seconds RateLimiter::Take(const QHostAddress& address, Clock::time_point now) {
  if (rate_ <= 0) return std::chrono::seconds(0);
  Forget(now);
  auto found = buckets_.find(address);
  if (found == buckets_.end()) found = buckets_.insert(address, Bucket{burst_, now});
  Bucket& bucket = *found;
  const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
  bucket.level = std::min(burst_, bucket.level + elapsed * rate_);
  bucket.updated = now;
  if (bucket.level >= 1) {
    bucket.level -= 1;
    return std::chrono::seconds(0);
  }
  const double wait = (1 - bucket.level) / rate_;
  return std::chrono::seconds(std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(wait))));
}

void RateLimiter::Forget(Clock::time_point now) {
  // A bucket refills from empty in burst / rate seconds; one untouched for that long is full and
  // worth nothing to remember.
  const auto refill = std::chrono::duration<double>(burst_ / rate_);
  if (now - last_sweep_ < refill && buckets_.size() < sweep_size_) return;
  last_sweep_ = now;
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    if (std::chrono::duration<double>(now - it->updated) >= refill) {
      it = buckets_.erase(it);
    } else {
      ++it;
    }
  }
  sweep_size_ = std::max<qsizetype>(4096, 2 * buckets_.size());
}

}  // namespace qib2
