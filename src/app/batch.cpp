#include "app/batch.h"

#include <sstream>

#include "capture/load_driver.h"
#include "store/tlm_report.h"

namespace qib2 {

int RunBatch(const BatchRequest& request, const TextFormats& formats, std::ostream& out, std::ostream& err) {
  CaptureLoader loader;
  int exit_code = 0;
  for (const QString& capture : request.captures) {
    // The store is not needed: beacons stream to the CSV, so memory stays flat at any size.
    std::optional<WindowTexts> shown;
    LoadOptions options;
    if (request.tlm_beacon) {
      options.on_beacon = [&](std::int64_t n, const BeaconRecord& record) {
        if (n == *request.tlm_beacon) shown = ShownRecord(record, formats);
      };
    }
    const LoadResult result = loader.Load(capture, nullptr, formats, options);
    if (result.status != LoadStatus::kDone) {
      err << capture.toStdString() << ": cannot load: Error # " << result.error_number << ": " <<
             result.error_description.toStdString() << "\n";
      exit_code = 1;
      continue;
    }
    // One line per capture: what was found and where every file went. The reasons follow it on
    // the error stream, so that on a terminal they never split the line.
    std::ostringstream problems;
    out << capture.toStdString() << ": " << result.beacons << " beacons in " << result.frames << " frames";
    if (result.csv.written) {
      out << ", CSV written to " << result.csv.path.toStdString();
    } else {
      out << ", CSV not written";
      problems << result.csv.path.toStdString() << " not written: " << result.csv.error.toStdString() << "\n";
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
                 << (shown ? report.path.toStdString() + " not written: " + report.error.toStdString()
                           : "no beacon #" + std::to_string(*request.tlm_beacon) + " (" +
                                 std::to_string(result.beacons) + " beacons)")
                 << "\n";
        exit_code = 1;
      }
    }
    out << "\n" << std::flush;
    err << problems.str();
  }
  return exit_code;
}

}  // namespace qib2
