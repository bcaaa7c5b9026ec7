#include "app/batch.h"

#include <sstream>

#include "beacon/decode.h"
#include "files/outcome_text.h"
#include "files/tlm_report.h"
#include "load/capture_loader.h"
#include "load/tally_text.h"

namespace qib2 {

int RunBatch(const BatchRequest& request, const TextFormats& formats, std::ostream& out, std::ostream& err) {
  CaptureLoader loader;
  int exit_code = 0;
  for (const QString& capture : request.captures) {
    // No store: beacons stream to the CSV, so memory stays flat at any size.
    std::optional<WindowTexts> shown;
    BeaconCallback report_beacon([&](std::int64_t n, const BeaconFrame& frame) {
      if (!request.tlm_beacon || n != *request.tlm_beacon) return;
      BeaconRecord record;
      DecodeBeacon(frame, record);
      shown = ShownRecord(record, formats);
    });
    BeaconSink* const sinks[] = {&report_beacon, request.check ? &request.check->Begin(capture) : nullptr};
    const LoadResult result = LoadCapture(loader, capture, formats, {sinks, request.check ? 2u : 1u});
    if (result.status != LoadStatus::kDone) {
      err << capture.toStdString() << ": cannot load: Error # " << result.error.number << ": "
          << result.error.description.toStdString() << "\n";
      exit_code = 1;
      continue;
    }
    // One line per capture: what was found and where every file went. The reasons follow it on
    // the error stream, so that on a terminal they never split the line.
    std::ostringstream problems;
    out << CaptureLineText(capture, result.tally.beacons, result.tally.frames, result.csv).toStdString();
    if (!result.csv.written) {
      problems << NotWrittenText(result.csv).toStdString() << "\n";
      exit_code = 1;
    }
    if (!result.read_warning.isEmpty()) {
      problems << capture.toStdString() << ": reading stopped early: " << result.read_warning.toStdString() << "\n";
      exit_code = 1;
    }
    if (request.tlm_beacon) {
      const WriteOutcome report = shown ? WriteReport(capture, *shown) : WriteOutcome{};
      if (report.written) {
        out << ", report written to " << report.path.toStdString();
      } else {
        out << ", report not written";
        problems << capture.toStdString() << ": "
                 << (shown ? NotWrittenText(report).toStdString()
                           : "no beacon #" + std::to_string(*request.tlm_beacon) + " (" + std::to_string(result.tally.beacons) +
                                 " beacons)")
                 << "\n";
        exit_code = 1;
      }
    }
    out << "\n";
    if (request.summary) out << capture.toStdString() << ": found " << TallyText(result.tally).toStdString() << "\n";
    if (request.check) request.check->End(capture, out);
    out << std::flush;
    err << problems.str();
  }
  return exit_code;
}

}  // namespace qib2
