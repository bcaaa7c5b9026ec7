#pragma once
// Where a load hands its beacons: the store, the CSV export, a callback. A load calls every sink
// once per beacon, in file order, on the thread that reads the bytes.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "beacon/beacon_frame.h"
#include "frames/kiss.h"
#include "frames/kiss_timestamp.h"

namespace qib2 {

// A place between frames in the bytes a load reads, with what a load carries past it: from here
// a load cuts exactly the frames, and dates exactly the beacons, that the whole load does.
struct LoadPoint {
  std::int64_t offset = 0;  // bytes before it
  FrameBuf buffer{};        // a frame cut later can keep bytes of earlier ones
  bool escape_pending = false;
  std::optional<ReceptionTime> received;  // from a timestamp frame right before it
};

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
  // Every beacon before `point` has been handed over, none after it. A load that keeps a byte
  // stream (a live reception) tells its sinks now and then; a sink that shares beacons later can
  // keep the place instead of the beacons.
  virtual void Reached(const LoadPoint& point) { (void)point; }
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
