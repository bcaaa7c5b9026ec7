#include "archive/archive_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "store/huge_pages.h"

namespace qib2 {
namespace {

constexpr std::int64_t kAskEvery = 4096;

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) == SQLITE_OK; }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ok() const { return ok_; }
  sqlite3_stmt* Get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  bool ok_ = false;
};

ArchiveRead ReadSqlite(sqlite3* db, std::int64_t expected, BeaconStore& store,
                       const std::function<bool(std::int64_t)>& keep_going) {
  ArchiveRead read;
  Statement rows(db, "SELECT fcpu_time, frame FROM beacons");
  if (!rows.Ok()) {
    read.error = QString::fromUtf8(sqlite3_errmsg(db));
    return read;
  }
  std::vector<std::int32_t, HugePageAllocator<std::int32_t>> times;
  times.reserve(static_cast<std::size_t>(std::max<std::int64_t>(expected, 0)));
  bool in_order = true;
  constexpr int kFrameBytes = static_cast<int>(sizeof(BeaconFrame));
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(rows.Get())) == SQLITE_ROW) {
    const int size = sqlite3_column_bytes(rows.Get(), 1);
    if (size != kFrameBytes) {
      read.error = QStringLiteral("a stored beacon of %1 bytes instead of %2").arg(size).arg(kFrameBytes);
      return read;
    }
    const auto time = static_cast<std::int32_t>(sqlite3_column_int64(rows.Get(), 0));
    in_order = in_order && (times.empty() || times.back() <= time);
    times.push_back(time);
    store.AddBytes(static_cast<const std::uint8_t*>(sqlite3_column_blob(rows.Get(), 1)));
    ++read.beacons;
    if (keep_going && read.beacons % kAskEvery == 0 && !keep_going(read.beacons)) return read;
  }
  if (step != SQLITE_DONE) {
    read.error = QString::fromUtf8(sqlite3_errmsg(db));
    return read;
  }
  if (!in_order) {
    // Rows lie in the order stored, which is the order first heard: a stable sort by FCPU time
    // keeps that order among equal times.
    std::vector<std::int64_t, HugePageAllocator<std::int64_t>> order(times.size());
    std::iota(order.begin(), order.end(), std::int64_t{0});
    std::stable_sort(order.begin(), order.end(), [&times](std::int64_t a, std::int64_t b) {
      return times[static_cast<std::size_t>(a)] < times[static_cast<std::size_t>(b)];
    });
    store.Reorder(order);
  }
  return read;
}

}  // namespace

ArchiveRead ReadArchiveIntoStore(Archive& archive, BeaconStore& store, const std::function<bool(std::int64_t)>& keep_going) {
  if (sqlite3* db = archive.SqliteHandle()) return ReadSqlite(db, archive.LastBeaconId(), store, keep_going);
  // The server sorts by its time index and streams the rows.
  return ReadArchive(archive, {}, store, keep_going);
}

}  // namespace qib2
