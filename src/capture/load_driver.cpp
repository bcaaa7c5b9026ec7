#include "capture/load_driver.h"

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <vector>

#include "capture/ax25.h"
#include "store/csv_export.h"
#include "telemetry/decode.h"

namespace qib2 {
namespace {

constexpr qint64 kChunkSize = 1 << 20;

LoadResult OpenError(LoadResult result, int number, const QString& description) {
  result.status = LoadStatus::kOpenError;
  result.error_number = number;
  result.error_description = description;
  return result;
}

// Why a capture cannot be opened, in the words of the classic file errors.
LoadResult OpenFailure(LoadResult result, const QString& path, const QFile& file) {
  const QFileInfo info(path);
  if (!info.exists()) return OpenError(std::move(result), kErrorFileNotFound, QStringLiteral("File not found"));
  if (info.isDir()) {
    return OpenError(std::move(result), kErrorPathAccess, QStringLiteral("Path/File access error (a folder, not a file)"));
  }
  if (!info.isFile()) {
    return OpenError(std::move(result), kErrorPathAccess, QStringLiteral("Path/File access error (not a regular file)"));
  }
  if (file.error() == QFileDevice::OpenError && !info.isReadable()) {
    return OpenError(std::move(result), kErrorPermissionDenied, QStringLiteral("Permission denied"));
  }
  return OpenError(std::move(result), kErrorPathAccess, QStringLiteral("Path/File access error (%1)").arg(file.errorString()));
}

}  // namespace

QString OpenErrorText(const QString& path, const LoadResult& result) {
  return QStringLiteral("The following error with ") + path + QStringLiteral(" occured: ") +
         QStringLiteral("\r\n") + QStringLiteral("Error # ") + QString::number(result.error_number) +
         QStringLiteral("\r\n") + result.error_description;
}

LoadResult CaptureLoader::Load(const QString& path, BeaconStore* store, const TextFormats& formats,
                               const LoadOptions& options) {
  LoadResult result;
  if (store) store->StartLoad();
  frame_loop_.StartLoad();

  QFile file(path);
  // Only a regular file is opened: a FIFO would block the open, a device might never end.
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return OpenFailure(std::move(result), path, file);
  LoadProgress progress{0, file.size(), 0};

  const QString csv_path = OutputPath(path, u".csv");
  CsvWriter csv(formats);
  bool csv_tried = false;
  auto open_csv = [&] {
    csv_tried = true;
    if (WouldReplaceCapture(csv_path, path)) {
      result.csv = {false, csv_path, QStringLiteral("the export would replace the capture file itself")};
    } else if (!csv.Open(csv_path)) {
      result.csv = {false, csv_path, csv.Error()};
    }
  };

  BeaconRecord scratch;
  // Not zeroed: each read fills what is used, so a small capture touches only its first pages.
  const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(kChunkSize));
  auto last_yield = std::chrono::steady_clock::now();
  // Hands control to the caller at most every yield_interval; false when the caller stops the load.
  auto yield_if_due = [&](std::int64_t bytes_read) {
    if (!options.yield) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_yield < options.yield_interval) return true;
    progress.bytes_read = bytes_read;
    progress.beacons = result.beacons;
    const bool go_on = options.yield(progress);
    last_yield = std::chrono::steady_clock::now();
    return go_on;
  };
  bool stopped = false;
  while (!stopped) {
    const qint64 got = file.read(reinterpret_cast<char*>(chunk.get()), kChunkSize);
    if (got < 0) {
      if (result.beacons == 0) {
        return OpenError(std::move(result), kErrorDeviceIo, QStringLiteral("Device I/O error (%1)").arg(file.errorString()));
      }
      result.read_warning = file.errorString();
      break;
    }
    if (got == 0) break;  // the end of the file: a frame still open there is not a beacon
    result.bytes_read += got;
    std::span<const std::uint8_t> rest(chunk.get(), static_cast<std::size_t>(got));
    while (!rest.empty()) {
      rest = rest.subspan(frame_loop_.Feed(rest));
      if (frame_loop_.FrameFinished()) {
        ++result.frames;
        if (IsBeacon(frame_loop_.Buffer(), frame_loop_.LastFrame())) {
          BeaconRecord& record = store ? store->NextRecord() : scratch;
          DecodeBeacon(frame_loop_.Buffer(), record);
          if (store) store->Commit();
          ++result.beacons;
          if (options.write_csv) {
            if (!csv_tried) open_csv();
            csv.Add(record);
          }
          if (options.on_beacon) options.on_beacon(result.beacons, record);
        }
      }
      // Between frames only: a frame is cut whole before anyone may look at the store.
      if (!frame_loop_.InFrame() && !yield_if_due(result.bytes_read - static_cast<std::int64_t>(rest.size()))) {
        stopped = true;
        break;
      }
    }
  }
  file.close();
  if (stopped) {
    result.status = LoadStatus::kStopped;
    return result;  // the CSV writer drops its temporary file
  }

  if (options.write_csv) {
    if (!csv_tried) open_csv();
    // The last lines are still being formatted: the window keeps its yield while they are.
    auto keep_waiting = [&] {
      stopped = !yield_if_due(result.bytes_read);
      return !stopped;
    };
    if (csv.IsOpen()) result.csv = csv.Commit(keep_waiting);
    if (stopped) {
      result.status = LoadStatus::kStopped;
      return result;  // the CSV writer has dropped its temporary file
    }
    // Before the first beacon a failed export is a failed load, as any other failure then.
    if (!result.csv.written && result.beacons == 0) {
      return OpenError(std::move(result), kErrorPathAccess,
                       QStringLiteral("Path/File access error (%1: %2)").arg(result.csv.path, result.csv.error));
    }
  }
  return result;
}

}  // namespace qib2
