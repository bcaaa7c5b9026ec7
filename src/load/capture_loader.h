#pragma once
// The loader: reads a byte stream (a capture file, a TCP socket, a serial port: any QIODevice),
// cuts it into KISS frames, picks the satellite's beacons and hands each one to its sinks (the
// store, the CSV export, a callback). It returns what happened as data; the window and the batch
// command decide what to show.
//
// The frame buffer and the escape state live as long as the loader: a live reception feeds its
// reads one after another exactly as a load feeds the chunks of a file, so both cut the same
// frames from the same bytes.

#include <QIODevice>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "beacon/beacon_sink.h"
#include "files/atomic_file.h"
#include "frames/kiss_deframer.h"
#include "load/open_capture.h"
#include "load/yield_pacer.h"
#include "texts/text_formats.h"

namespace qib2 {

struct LoadProgress {
  std::int64_t bytes_read = 0;
  std::int64_t total_bytes = 0;  // the device's size, or 0 when it has none (a socket)
  std::int64_t beacons = 0;
};

struct LoadOptions {
  // Called between frames, never inside one, and at most every `yield_interval` of work. Return
  // false to stop the load at once: nothing more is read and no CSV is written.
  std::function<bool(const LoadProgress&)> yield;
  std::chrono::milliseconds yield_interval{20};
};

// What a load found in the bytes it read.
struct FrameTally {
  std::int64_t beacons = 0;
  std::int64_t frames = 0;  // frames cut and closed by their FEND, beacons or not
  std::int64_t other_stations = 0;
  std::int64_t command9 = 0;
  std::int64_t too_short = 0;
  bool cut_off_at_end = false;     // the bytes ended inside a frame
  std::int64_t bytes_outside = 0;  // bytes in no frame
};

enum class LoadStatus : std::uint8_t { kDone, kOpenError, kStopped };

struct LoadResult {
  LoadStatus status = LoadStatus::kDone;
  OpenError error;  // with kOpenError
  FrameTally tally;
  std::int64_t bytes_read = 0;
  // A read that failed after the first beacon: the load kept what it had read so far.
  QString read_warning;
  WriteOutcome csv;  // the CSV export of a capture load (LoadCapture)
};

class CaptureLoader {
 public:
  using Sinks = std::span<BeaconSink* const>;

  // A new load: the escape and the tally are cleared, the frame buffer keeps what it holds.
  void StartLoad();
  // A new load of the bytes after `point`, which an earlier load of the same bytes reached: it
  // hands over the beacons that load handed over after it, with the same reception times.
  void ResumeLoad(const LoadPoint& point);
  // Where this load stands, while it stands between frames (AtPoint); its offset counts the bytes
  // fed since StartLoad, or since the resumed point's offset.
  bool AtPoint() const { return deframer_.BetweenPasses(); }
  LoadPoint Point() const;

  // Cuts `bytes` into frames and hands every beacon to every sink. With a yield in `options`,
  // asks it between frames when due; returns false when it stops the load (the rest of `bytes`
  // is left unread).
  bool Feed(std::span<const std::uint8_t> bytes, Sinks sinks, const LoadOptions& options = {});

  // Reads `device` to its end through Feed. A failed read before the first beacon is an "Open
  // Error"; after it the beacons so far stay and read_warning says why the read ended.
  LoadResult Read(QIODevice& device, Sinks sinks, const LoadOptions& options = {});

  // Asks the yield of `options` if it is due; false when it stops the load.
  bool YieldIfDue(const LoadOptions& options);

  // What this load has found so far; cut_off_at_end once the bytes have ended.
  FrameTally Tally() const;
  const KissDeframer& Deframer() const { return deframer_; }

 private:
  KissDeframer deframer_;
  FrameTally tally_;
  BeaconFrame beacon_{};
  // The time the last frame, a timestamp frame, gave the frame after it.
  std::optional<ReceptionTime> received_;
  LoadProgress progress_;
  YieldPacer pacer_;
};

// A whole capture load, File > Open's and the batch command's: opens `path`, reads it through
// `loader` into `sinks` and the CSV export beside it, and commits the export. Before the first
// beacon a failed export is a failed load ("Open Error"), as any other failure then.
LoadResult LoadCapture(CaptureLoader& loader, const QString& path, const TextFormats& formats, CaptureLoader::Sinks sinks,
                       const LoadOptions& options = {});

}  // namespace qib2
