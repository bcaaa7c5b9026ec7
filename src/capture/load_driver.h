#pragma once
// A load: reads one capture file from its first byte to its end, cuts it into frames, decodes
// every beacon, and writes the CSV export beside the capture. It returns what happened as data;
// the window and the batch command decide what to show.
//
// Until the first beacon is counted any failure ends the load with an "Open Error" (number and
// description). From then on the load goes on past failures: a CSV that cannot be written is
// reported in the result, and the beacons stay loaded.

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

#include "capture/frame_loop.h"
#include "store/beacon_store.h"
#include "store/output_file.h"
#include "telemetry/display_text.h"

namespace qib2 {

struct LoadProgress {
  std::int64_t bytes_read = 0;
  std::int64_t file_size = 0;
  std::int64_t beacons = 0;
};

struct LoadOptions {
  // Called between frames, never inside one, and at most every `yield_interval` of work. Return
  // false to stop the load at once: nothing more is read and no CSV is written.
  std::function<bool(const LoadProgress&)> yield;
  std::chrono::milliseconds yield_interval{20};
  // Every beacon as it is decoded, numbered from 1.
  std::function<void(std::int64_t, const BeaconRecord&)> on_beacon;
  bool write_csv = true;
};

enum class LoadStatus : std::uint8_t { kDone, kOpenError, kStopped };

// Failure numbers of the "Open Error" message, after the classic file error numbers.
inline constexpr int kErrorFileNotFound = 53;
inline constexpr int kErrorDeviceIo = 57;
inline constexpr int kErrorPermissionDenied = 70;
inline constexpr int kErrorPathAccess = 75;

struct LoadResult {
  LoadStatus status = LoadStatus::kDone;
  int error_number = 0;
  QString error_description;
  std::int64_t beacons = 0;
  std::int64_t frames = 0;  // frames cut and closed by their FEND, beacons or not
  std::int64_t bytes_read = 0;
  // A read that failed after the first beacon: the load kept what it had read so far.
  QString read_warning;
  WriteOutcome csv;
};

// The text of the "Open Error" message box, with CR LF line breaks.
QString OpenErrorText(const QString& path, const LoadResult& result);

class CaptureLoader {
 public:
  // `store` receives the beacons; without one they are only streamed to the CSV and on_beacon.
  LoadResult Load(const QString& path, BeaconStore* store, const TextFormats& formats,
                  const LoadOptions& options = {});

  // The frame buffer lives as long as the loader: it is never cleared between frames or loads.
  const FrameLoop& Frames() const { return frame_loop_; }

 private:
  FrameLoop frame_loop_;
};

}  // namespace qib2
