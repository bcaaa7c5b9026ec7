/*
 * Turns the changes that one LimitChanges finds in successive beacons into posted alerts, with the
 * station passed in and the satellite number from the origin.
 */
#include "alert/alert_sink.h"

#include <utility>

namespace qib2 {

// Keeps a reference: the dispatcher must outlive the sink.
AlertSink::AlertSink(LimitsTable limits, AlertOrigin origin, AlertDispatcher& dispatcher)
    : changes_(std::move(limits)), origin_(std::move(origin)), dispatcher_(dispatcher) {}

void AlertSink::Add(std::int64_t, const BeaconFrame& frame) { Check(frame, origin_.station); }

void AlertSink::Check(const BeaconFrame& frame, const QString& station) {
  for (const LimitChange& change : changes_.Check(frame)) {
    dispatcher_.Post({change, {station, origin_.norad}});
    ++raised_;
  }
}

}  // namespace qib2
