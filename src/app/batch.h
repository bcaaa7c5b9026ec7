#pragma once
// The batch command: loads captures exactly as File > Open does and writes their exports.

#include <QStringList>
#include <cstdint>
#include <optional>
#include <ostream>

#include "beacon/beacon_sink.h"
#include "texts/text_formats.h"

namespace qib2 {

// More to do with each capture's beacons than the exports (the limits check).
class CaptureCheck {
 public:
  virtual ~CaptureCheck() = default;
  // The sink for the beacons of `capture`, asked before its load.
  virtual BeaconSink& Begin(const QString& capture) = 0;
  // Called after the capture's line when it loaded.
  virtual void End(const QString& capture, std::ostream& out) = 0;
};

struct BatchRequest {
  QStringList captures;
  std::optional<std::int64_t> tlm_beacon;  // also write the report of this beacon
  bool summary = false;                    // also print what each load found
  CaptureCheck* check = nullptr;
};

// Loads every capture; writes one line per capture to `out` and problems to `err`. Returns the
// process exit code: 0 when every capture loaded and every file was written, 1 otherwise.
int RunBatch(const BatchRequest& request, const TextFormats& formats, std::ostream& out, std::ostream& err);

}  // namespace qib2
