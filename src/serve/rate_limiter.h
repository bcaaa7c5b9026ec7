#pragma once
// Requests a second per client address: a bucket of `burst` requests per address that refills at
// `rate` a second. A station sending each beacon as it hears it never empties it; a client in a
// loop does, and waits. Addresses whose bucket has filled again are forgotten, so a scan from
// many addresses costs memory only while it lasts.

#include <QHash>
#include <QHostAddress>
#include <chrono>

namespace qib2 {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}

  // Zero when `address` may send a request at `now` (and takes it from its bucket); otherwise
  // how long until it may, rounded up to whole seconds for a Retry-After.
  std::chrono::seconds Take(const QHostAddress& address, Clock::time_point now);

  qsizetype Tracked() const { return buckets_.size(); }

 private:
  struct Bucket {
    double level = 0;
    Clock::time_point updated;
  };
  void Forget(Clock::time_point now);

  double rate_;
  double burst_;
  QHash<QHostAddress, Bucket> buckets_;
  Clock::time_point last_sweep_{};
  qsizetype sweep_size_ = 4096;
};

}  // namespace qib2
