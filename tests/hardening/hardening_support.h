#pragma once
// What every hardening test needs: captures of a given size, one load, one batch run.

#include <QString>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "files/csv_line.h"
#include "files/output_name.h"
#include "load/capture_loader.h"
#include "store/beacon_store.h"
#include "gen_capture/capture_generator.h"
#include "support/fixtures.h"

namespace qib2::test {

// A generated capture of `beacons` beacons and some traffic of other stations.
inline std::string GeneratedCapture(std::int64_t beacons, std::uint64_t seed = 1) {
  std::ostringstream out;
  gen::GenerateCapture({.seed = seed, .beacons = beacons}, out);
  return out.str();
}

struct BatchRun {
  int code = 0;
  std::string out;
  std::string err;
};

// The batch command on one capture, with the report of beacon 1: what a user of qib2-decode reads.
inline BatchRun RunBatchOn(const QString& capture, bool with_report = false) {
  std::ostringstream out, err;
  BatchRequest request{{capture}, std::nullopt};
  if (with_report) request.tlm_beacon = 1;
  const int code = RunBatch(request, TextFormats(CLocale()), out, err);
  return {code, out.str(), err.str()};
}

// The window's load: beacons into `store` (when given) and the CSV beside the capture.
inline LoadResult LoadWithStore(CaptureLoader& loader, BeaconStore* store, const QString& path, const TextFormats& formats,
                                const LoadOptions& options = {}) {
  std::vector<BeaconSink*> sinks;
  if (store) {
    store->StartLoad();
    sinks.push_back(store);
  }
  return LoadCapture(loader, path, formats, sinks, options);
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace qib2::test
