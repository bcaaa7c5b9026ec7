#pragma once
// Raises an alert for every change of a channel's reported state, beacon by beacon in the order
// they arrive, and hands it to the dispatcher. A beacon sink, so that any reception can take it;
// the collection server calls Check for each beacon new to its archive, with the station that
// reported it. Used on one thread.

#include <QString>
#include <cstdint>

#include "alert/alert_dispatcher.h"
#include "alert/limit_alert.h"
#include "beacon/beacon_sink.h"
#include "beacon/limit_changes.h"

namespace qib2 {

class AlertSink final : public BeaconSink {
 public:
  AlertSink(LimitsTable limits, AlertOrigin origin, AlertDispatcher& dispatcher);

  void Add(std::int64_t number, const BeaconFrame& frame) override;
  // A beacon heard by `station`.
  void Check(const BeaconFrame& frame, const QString& station);

  std::int64_t Raised() const { return raised_; }

 private:
  LimitChanges changes_;
  AlertOrigin origin_;
  AlertDispatcher& dispatcher_;
  std::int64_t raised_ = 0;
};

}  // namespace qib2
