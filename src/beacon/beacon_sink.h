#pragma once
// Where a load hands its beacons: the store, the CSV export, a callback. A load calls every sink
// once per beacon, in file order, on the thread that reads the bytes.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "beacon/beacon_frame.h"
#include "frames/kiss_timestamp.h"

namespace qib2 {

class BeaconSink {
 public:
  virtual ~BeaconSink() = default;
  // Beacon `number` of the load (counting from 1). `frame` is only valid during the call.
  virtual void Add(std::int64_t number, const BeaconFrame& frame) = 0;
  // The same with the time the beacon was received, where a timestamp frame before it gave one.
  // Sinks that keep reception times take this one; every other sink sees Add.
  virtual void AddReceived(std::int64_t number, const BeaconFrame& frame, std::optional<ReceptionTime> received) {
    (void)received;
    Add(number, frame);
  }
};

class BeaconCallback final : public BeaconSink {
 public:
  using Function = std::function<void(std::int64_t, const BeaconFrame&)>;
  explicit BeaconCallback(Function function) : function_(std::move(function)) {}
  void Add(std::int64_t number, const BeaconFrame& frame) override { function_(number, frame); }

 private:
  Function function_;
};

}  // namespace qib2
