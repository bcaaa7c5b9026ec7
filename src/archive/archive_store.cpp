#include "archive/archive_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <span>
#include <numeric>
#include <vector>

#include "store/huge_pages.h"

namespace qib2 {
namespace {

constexpr std::int64_t kAskEvery = 4096;

// How often the caller is asked while the beacons are sorted.
constexpr std::chrono::milliseconds kAskInterval{20};

// Rows lie in the order stored, which is the order first heard: a stable sort by FCPU time keeps
// that order among equal times.
void SortByTime(std::span<const std::int32_t> times, BeaconStore& store) {
  std::vector<std::int64_t, HugePageAllocator<std::int64_t>> order(times.size());
  std::iota(order.begin(), order.end(), std::int64_t{0});
  std::stable_sort(order.begin(), order.end(), [times](std::int64_t a, std::int64_t b) {
    return times[static_cast<std::size_t>(a)] < times[static_cast<std::size_t>(b)];
  });
  store.Reorder(order);
}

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
    // Millions of beacons take seconds to sort: another thread sorts them, out of the caller's
    // reach (its store is empty meanwhile), while `keep_going` is still asked, so that a window
    // keeps handling its events. A stop is noted but the sort is finished: half a sort is no order.
    BeaconStore sorting;
    sorting.Swap(store);
    auto sorted = std::async(std::launch::async, [&times, &sorting] { SortByTime(times, sorting); });
    bool asking = static_cast<bool>(keep_going);
    while (sorted.wait_for(kAskInterval) != std::future_status::ready) {
      if (asking) asking = keep_going(read.beacons);
    }
    sorted.get();
    store.Swap(sorting);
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
