// A whole load, from the bytes of a capture to the stored beacons and their display texts. The
// bytes go through CaptureLoader::Read from a QBuffer into a store and a callback, as a live
// reception would feed them: no file and no CSV, so no export threads and no sync, and a run
// takes microseconds. One input in eight also goes the whole way File > Open goes (LoadCapture on
// a real file, the CSV export beside it through a temporary file), and its CSV is checked line by
// line against the records. Which inputs do is decided by their bytes, so a finding replays.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <vector>

#include "beacon/beacon_selection.h"
#include "beacon/decode.h"
#include "files/csv_line.h"
#include "fuzz_support.h"
#include "load/capture_loader.h"
#include "store/beacon_store.h"

namespace qib2::fuzz {
namespace {

constexpr int kCsvFields = 146;
// One input in this many also takes the file path with the CSV export.
constexpr std::uint32_t kFileLoadEvery = 8;

// In memory where the system has a tmpfs: the export's commit syncs its file to the disk, which
// on a real disk would cost more than the whole rest of a run.
QTemporaryDir MakeWorkspaceDir() {
  const QDir shm(QStringLiteral("/dev/shm"));
  return shm.exists() ? QTemporaryDir(shm.filePath(QStringLiteral("qib2-fuzz-XXXXXX"))) : QTemporaryDir();
}

struct Workspace {
  // One store for every run, as the window keeps one for every load: a load starts it afresh and
  // must never show what an earlier load left in it.
  BeaconStore store;
  // Made on the first file load only.
  std::unique_ptr<QTemporaryDir> dir;
  QString Capture() const { return dir->filePath(QStringLiteral("capture.kss")); }
  QString Csv() const { return dir->filePath(QStringLiteral("capture.csv")); }
};

Workspace& Shared() {
  static Workspace workspace;
  return workspace;
}

// FNV-1a: picks the inputs that also take the file path, the same ones on every replay.
std::uint32_t InputHash(std::span<const std::uint8_t> bytes) {
  std::uint32_t hash = 2166136261u;
  for (const std::uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
  return hash;
}

bool SameRecord(const BeaconRecord& a, const BeaconRecord& b) {
  // Bit for bit, so that two missing values (the same NaN) compare equal.
  return a.FcpuTime == b.FcpuTime && a.PtbTime == b.PtbTime && a.ResetCount == b.ResetCount &&
         std::memcmp(a.values.data(), b.values.data(), sizeof a.values) == 0;
}

bool SameTally(const FrameTally& a, const FrameTally& b) {
  return a.beacons == b.beacons && a.frames == b.frames && a.other_stations == b.other_stations && a.command9 == b.command9 &&
         a.too_short == b.too_short && a.cut_off_at_end == b.cut_off_at_end && a.bytes_outside == b.bytes_outside;
}

std::string TallyText(const FrameTally& t) {
  return "beacons " + std::to_string(t.beacons) + " frames " + std::to_string(t.frames) + " others " +
         std::to_string(t.other_stations) + " cmd9 " + std::to_string(t.command9) + " short " + std::to_string(t.too_short) +
         " cut off " + std::to_string(t.cut_off_at_end) + " outside " + std::to_string(t.bytes_outside);
}

bool SameFrame(const BeaconFrame& a, const BeaconFrame* b) {
  return b != nullptr && std::memcmp(a.data(), b->data(), a.size()) == 0;
}

// The load through Read: every sink sees every beacon once, numbered 1, 2, 3... in file order,
// with the same bytes; the tally adds up.
FrameTally CheckRead(std::span<const std::uint8_t> bytes, BeaconStore& store) {
  const QByteArray raw =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer device;
  device.setData(raw);
  Require(device.open(QIODevice::ReadOnly), "a buffer opens for reading");

  std::int64_t heard = 0;
  // The store is first in the list, so it holds each beacon by the time the callback hears it.
  BeaconCallback callback([&](std::int64_t number, const BeaconFrame& frame) {
    ++heard;
    Require(number == heard, "beacons are numbered 1, 2, 3... in file order",
            [&] { return "got " + std::to_string(number) + " after " + std::to_string(heard - 1); });
    Require(store.BeaconCount() == number && SameFrame(frame, store.Frame(number)),
            "every sink gets the same bytes of the same beacon");
  });
  BeaconSink* const sinks[] = {&store, &callback};

  CaptureLoader loader;
  loader.StartLoad();
  store.StartLoad();
  const LoadResult result = loader.Read(device, sinks);
  const FrameTally& tally = result.tally;
  Require(result.status == LoadStatus::kDone, "a readable device always loads",
          [&] { return result.error.description.toStdString(); });
  Require(result.read_warning.isEmpty(), "a buffer reads without a warning");
  Require(result.bytes_read == static_cast<std::int64_t>(bytes.size()), "the load reads every byte");
  Require(tally.beacons == store.BeaconCount() && tally.beacons == heard, "the tally counts the stored beacons");
  Require(tally.frames == tally.beacons + tally.other_stations + tally.command9 + tally.too_short,
          "every frame is a beacon, another station's, a command 9 or too short", [&] { return TallyText(tally); });
  Require(tally.bytes_outside >= 0 && tally.bytes_outside <= result.bytes_read, "bytes outside frames are bytes read");
  Require(SameTally(tally, loader.Tally()), "the result's tally is the loader's");
  Require(store.Frame(0) == nullptr && store.Frame(store.BeaconCount() + 1) == nullptr,
          "the store has nothing outside 1..BeaconCount");
  return tally;
}

// Every stored beacon decodes alike through the store, its bytes and one channel at a time, and its
// display texts obey their channel's kind.
void CheckRecords(const BeaconStore& store, const TextFormats& formats) {
  for (std::int64_t n = 1; n <= store.BeaconCount(); ++n) {
    BeaconRecord record;
    Require(store.Record(n, record), "a stored beacon has a record");
    const BeaconFrame& frame = *store.Frame(n);
    BeaconRecord direct;
    DecodeBeacon(frame, direct);
    Require(SameRecord(record, direct), "the store's record is the decode of its bytes");
    Require(DecodeFcpuTime(frame) == record.FcpuTime, "the FCPU clock alone is the record's");
    CheckRecordTexts(record, formats.Texts(record), formats);
  }
}

// The same bytes fed to a fresh loader in small uneven pieces give the same frames and beacons:
// the result must not depend on where the reader's chunks happen to end.
void CheckPieceByPiece(std::span<const std::uint8_t> bytes, const BeaconStore& store, const FrameTally& whole) {
  std::int64_t beacons = 0;
  BeaconCallback callback([&](std::int64_t number, const BeaconFrame& frame) {
    beacons = number;
    Require(SameFrame(frame, store.Frame(number)), "piece-by-piece feeding cuts the same beacons",
            [&] { return "beacon " + std::to_string(number); });
  });
  BeaconSink* const sinks[] = {&callback};
  CaptureLoader loader;
  loader.StartLoad();
  std::size_t piece = 1;
  while (!bytes.empty()) {
    const std::span<const std::uint8_t> part = bytes.first(std::min(piece, bytes.size()));
    bytes = bytes.subspan(part.size());
    piece = piece % 7 + 1;
    Require(loader.Feed(part, sinks), "a load without a yield never stops");
  }
  Require(beacons == store.BeaconCount(), "piece-by-piece feeding counts the same beacons");
  Require(SameTally(loader.Tally(), whole), "piece-by-piece feeding tallies the same frames",
          [&] { return TallyText(loader.Tally()) + " against " + TallyText(whole); });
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

// The load File > Open runs: from a file, with the CSV beside it. It finds what Read found, and
// the CSV holds one line per stored beacon, each its record's texts.
void CheckFileLoad(std::span<const std::uint8_t> bytes, Workspace& ws, const FrameTally& read_tally, const TextFormats& formats) {
  if (!ws.dir) {
    ws.dir = std::make_unique<QTemporaryDir>(MakeWorkspaceDir());
    Require(ws.dir->isValid(), "a temporary folder exists");
  }
  WriteCapture(ws.Capture(), bytes);
  QFile::remove(ws.Csv());

  CaptureLoader loader;
  ws.store.StartLoad();
  BeaconSink* const sinks[] = {&ws.store};
  const LoadResult result = LoadCapture(loader, ws.Capture(), formats, sinks);
  Require(result.status == LoadStatus::kDone, "a readable capture always loads",
          [&] { return result.error.description.toStdString(); });
  Require(result.bytes_read == static_cast<std::int64_t>(bytes.size()), "the file load reads every byte");
  Require(SameTally(result.tally, read_tally), "a file load tallies what a read of the same bytes tallies",
          [&] { return TallyText(result.tally) + " against " + TallyText(read_tally); });
  Require(result.csv.written, "the CSV is written", [&] { return result.csv.error.toStdString(); });
  Require(result.csv.path == ws.Csv(), "the CSV lies beside the capture", [&] { return result.csv.path.toStdString(); });
  Require(QDir(ws.dir->path()).entryList(QDir::Files | QDir::Hidden).size() == 2,
          "nothing but the capture and its CSV is left in the folder");

  const std::string csv = ReadFile(ws.Csv());
  const std::vector<std::string_view> lines = SplitCrLfLines(csv);
  Require(static_cast<std::int64_t>(lines.size()) == 1 + ws.store.BeaconCount(),
          "BeaconCount equals the number of CSV data lines");
  Require(std::string(lines[0]) + "\r\n" == CsvHeaderLine(), "the CSV starts with its header");
  std::vector<char> expected(CsvLineRoom(formats));
  TextFormats::DateMemo memo;
  for (std::int64_t n = 1; n <= ws.store.BeaconCount(); ++n) {
    BeaconRecord record;
    ws.store.Record(n, record);
    const std::string_view line = lines[static_cast<std::size_t>(n)];
    Require(std::count(line.begin(), line.end(), ';') == kCsvFields && line.ends_with(';'),
            "every CSV line has 146 fields, each closed by ';'", [&] { return std::string(line); });
    const char* end = WriteCsvLine(expected.data(), record, formats, memo);
    Require(std::string(line) + "\r\n" == std::string_view(expected.data(), static_cast<std::size_t>(end - expected.data())),
            "a CSV line holds its record's texts", [&] { return "beacon " + std::to_string(n); });
  }
  for (const std::string_view line : lines) {
    Require(std::count(line.begin(), line.end(), ';') == kCsvFields, "every CSV line has 146 fields");
  }
}

}  // namespace
}  // namespace qib2::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qib2;
  using namespace qib2::fuzz;
  Workspace& ws = Shared();
  const std::span<const std::uint8_t> bytes(data, size);
  // One locale per input, so that each run stays cheap and every locale gets its share.
  const TextFormats& shown = AllFormats()[size % AllFormats().size()];

  const FrameTally tally = CheckRead(bytes, ws.store);
  CheckRecords(ws.store, shown);
  CheckPieceByPiece(bytes, ws.store, tally);
  if (InputHash(bytes) % kFileLoadEvery == 0) CheckFileLoad(bytes, ws, tally, AllFormats().front());
  return 0;
}
