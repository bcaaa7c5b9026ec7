// A whole load, from the bytes of a capture file to the beacons, their display texts and the CSV
// file beside the capture. The capture is a real file, so the load runs exactly as File > Open
// runs it: reading, frame cutting, beacon test, decode and the export through a temporary file.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

#include "capture/ax25.h"
#include "capture/load_driver.h"
#include "fuzz_support.h"
#include "store/csv_export.h"
#include "telemetry/decode.h"

namespace qib2::fuzz {
namespace {

constexpr int kCsvFields = 146;

// In memory where the system has a tmpfs: the export's commit syncs its file to the disk, which
// on a real disk would cost more than the whole rest of a run.
QTemporaryDir MakeWorkspaceDir() {
  const QDir shm(QStringLiteral("/dev/shm"));
  return shm.exists() ? QTemporaryDir(shm.filePath(QStringLiteral("qib2-fuzz-XXXXXX"))) : QTemporaryDir();
}

struct Workspace {
  QTemporaryDir dir = MakeWorkspaceDir();
  QString capture = dir.filePath(QStringLiteral("capture.kss"));
  QString csv = dir.filePath(QStringLiteral("capture.csv"));
  // One store for every run, as the window keeps one for every load: a load overwrites records
  // from 1 upwards and must never depend on what lies above its count.
  BeaconStore store;
};

Workspace& Shared() {
  static Workspace workspace;
  return workspace;
}

void WriteCapture(const QString& path, std::span<const std::uint8_t> bytes) {
  QFile file(path);
  Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the capture can be written");
  const auto size = static_cast<qint64>(bytes.size());
  Require(size == 0 || file.write(reinterpret_cast<const char*>(bytes.data()), size) == size, "the capture is whole");
}

std::string ReadFile(const QString& path) {
  QFile file(path);
  Require(file.open(QIODevice::ReadOnly), "the CSV file exists after a load");
  return file.readAll().toStdString();
}

bool SameRecord(const BeaconRecord& a, const BeaconRecord& b) {
  // Bit for bit, so that two missing values (the same NaN) compare equal.
  return a.FcpuTime == b.FcpuTime && a.PtbTime == b.PtbTime && a.ResetCount == b.ResetCount &&
         std::memcmp(a.values.data(), b.values.data(), sizeof a.values) == 0;
}

// The same bytes fed to a fresh frame loop in small uneven pieces give the same beacons: the
// result must not depend on where the reader's chunks happen to end.
void CheckPieceByPiece(std::span<const std::uint8_t> bytes, const BeaconStore& store, std::int64_t frames) {
  FrameLoop loop;
  loop.StartLoad();
  std::int64_t seen_frames = 0;
  std::int64_t beacons = 0;
  std::size_t piece = 1;
  while (!bytes.empty()) {
    std::span<const std::uint8_t> rest = bytes.first(std::min(piece, bytes.size()));
    bytes = bytes.subspan(rest.size());
    piece = piece % 7 + 1;
    while (!rest.empty()) {
      rest = rest.subspan(loop.Feed(rest));
      if (!loop.FrameFinished()) continue;
      ++seen_frames;
      if (!IsBeacon(loop.Buffer(), loop.LastFrame())) continue;
      ++beacons;
      BeaconRecord record;
      DecodeBeacon(loop.Buffer(), record);
      Require(beacons <= store.BeaconCount() && SameRecord(record, *store.Record(beacons)),
              "piece-by-piece feeding decodes the same beacons", [&] { return "beacon " + std::to_string(beacons); });
    }
  }
  Require(beacons == store.BeaconCount(), "piece-by-piece feeding counts the same beacons");
  Require(seen_frames == frames, "piece-by-piece feeding cuts the same frames");
}

}  // namespace
}  // namespace qib2::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qib2;
  using namespace qib2::fuzz;
  Workspace& ws = Shared();
  Require(ws.dir.isValid(), "a temporary folder exists");
  const std::span<const std::uint8_t> bytes(data, size);
  WriteCapture(ws.capture, bytes);

  const TextFormats& formats = AllFormats().front();
  CaptureLoader loader;
  const LoadResult result = loader.Load(ws.capture, &ws.store, formats);
  Require(result.status == LoadStatus::kDone, "a readable capture always loads",
          result.error_description.toStdString());
  Require(result.bytes_read == static_cast<std::int64_t>(size), "the load reads every byte");
  Require(result.beacons == ws.store.BeaconCount(), "the result counts the stored beacons");
  Require(result.frames >= result.beacons, "every beacon is a frame");
  Require(result.csv.written, "the CSV is written", result.csv.error.toStdString());
  Require(QDir(ws.dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 2,
          "nothing but the capture and its CSV is left in the folder");

  const std::string csv = ReadFile(ws.csv);
  const std::vector<std::string_view> lines = SplitCrLfLines(csv);
  Require(static_cast<std::int64_t>(lines.size()) == 1 + ws.store.BeaconCount(),
          "BeaconCount equals the number of CSV data lines");
  Require(std::string(lines[0]) + "\r\n" == CsvHeaderLine(), "the CSV starts with its header");
  std::string expected;
  for (std::int64_t n = 1; n <= ws.store.BeaconCount(); ++n) {
    const BeaconRecord& record = *ws.store.Record(n);
    const std::string_view line = lines[static_cast<std::size_t>(n)];
    Require(std::count(line.begin(), line.end(), ';') == kCsvFields && line.ends_with(';'),
            "every CSV line has 146 fields, each closed by ';'", [&] { return std::string(line); });
    expected.clear();
    AppendCsvLine(expected, record, formats);
    Require(std::string(line) + "\r\n" == expected, "a CSV line holds its record's texts");
    // One locale per input, so that each run stays cheap and every locale gets its share.
    const TextFormats& shown = AllFormats()[size % AllFormats().size()];
    CheckRecordTexts(record, shown.Texts(record), shown);
  }
  for (const std::string_view line : lines) {
    Require(std::count(line.begin(), line.end(), ';') == kCsvFields, "every CSV line has 146 fields");
  }
  CheckPieceByPiece(bytes, ws.store, result.frames);
  return 0;
}
