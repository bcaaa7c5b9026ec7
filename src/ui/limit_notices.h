#pragma once
// Limit notices of a live reception: a channel whose reported state turns out of limits (after
// its persistence) raises one, and it stays until the operator acknowledges it. A late beacon
// never raises one: the checker leaves the reported state alone for it.

#include <QObject>
#include <cstdint>
#include <optional>
#include <vector>

#include "beacon/limit_checker.h"
#include "store/beacon_store.h"

namespace qib2::ui {

struct LimitNotice {
  int channel = 0;
  LimitVerdict verdict;  // the reported state and the threshold crossed
  double value = 0;
  std::int64_t beacon = 0;
  std::int32_t fcpu_time = 0;
};

class LimitNotices : public QObject {
  Q_OBJECT

 public:
  // Checks from beacon `next` on against `limits`, every channel starting in limits: a new
  // reception (from 1), or new limits during one (from the beacon after the newest).
  void Restart(const LimitsTable& limits, std::int64_t next);
  // Checks the beacons of `store` not checked yet.
  void Follow(const BeaconStore& store);

  const std::vector<LimitNotice>& Pending() const { return pending_; }
  void Acknowledge(std::size_t index);
  void AcknowledgeAll();

 signals:
  // Notices came or were acknowledged.
  void Changed();
  // This notice came, before Changed says so.
  void Raised(const qib2::ui::LimitNotice& notice);

 private:
  std::optional<LimitChecker> checker_;
  std::vector<LimitState> reported_;  // parallel to the checker's limits
  std::int64_t next_ = 1;
  std::vector<LimitNotice> pending_;
};

}  // namespace qib2::ui
