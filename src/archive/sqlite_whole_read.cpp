#include "archive/sqlite_whole_read.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "archive/archive_integrity.h"
#include "archive/beacon_row.h"
#include "files/run_aside.h"
#include "store/huge_pages.h"

namespace qib2 {
namespace {

constexpr std::int64_t kAskEvery = 4096;

// How often the caller is asked while the beacons are sorted.
constexpr std::chrono::milliseconds kAskInterval{20};

// Rows lie in the order stored, which is the order first heard: a stable sort by FCPU time keeps
// that order among equal times. Damaged beacons (`dropped`, indexes in read order, ascending) go
// to the end and out of the store.
void Arrange(std::span<const std::int32_t> times, bool sort, std::span<const std::int64_t> dropped, BeaconStore& store) {
  std::vector<std::int64_t, HugePageAllocator<std::int64_t>> order;
  order.reserve(times.size());
  auto next_dropped = dropped.begin();
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(times.size()); ++i) {
    if (next_dropped != dropped.end() && *next_dropped == i) {
      ++next_dropped;
      continue;
    }
    order.push_back(i);
  }
  const auto kept = static_cast<std::int64_t>(order.size());
  if (sort) {
    std::stable_sort(order.begin(), order.end(), [times](std::int64_t a, std::int64_t b) {
      return times[static_cast<std::size_t>(a)] < times[static_cast<std::size_t>(b)];
    });
  }
  order.insert(order.end(), dropped.begin(), dropped.end());
  store.Reorder(order);
  store.KeepFirst(kept);
}

// Checks the beacons read against their keys a batch at a time, on other threads while the read
// goes on: the SHA-256 of a million frames takes about as long as reading them. Frames are
// checked where the store keeps them, which never moves a beacon while it grows.
class StoreCheck {
 public:
  struct Found {
    std::int64_t index;  // in read order, from 0
    DamagedBeacon beacon;
  };

  StoreCheck() : max_running_(std::max(2U, std::thread::hardware_concurrency()) - 1U) { batch_.reserve(kBatch); }
  ~StoreCheck() { Finish(); }
  StoreCheck(const StoreCheck&) = delete;
  StoreCheck& operator=(const StoreCheck&) = delete;

  void Add(std::int64_t index, const BeaconFrame* frame, std::int64_t id, std::int32_t fcpu_time, const std::uint8_t* hash) {
    Row& row = batch_.emplace_back(Row{index, frame, id, fcpu_time, {}});
    std::memcpy(row.hash.data(), hash, row.hash.size());
    if (batch_.size() == kBatch) Launch();
  }

  // Waits for every batch: the damaged beacons, in read order.
  std::vector<Found> Finish() {
    if (!batch_.empty()) Launch();
    while (!running_.empty()) Collect();
    return std::move(found_);
  }

 private:
  static constexpr std::size_t kBatch = 16384;
  struct Row {
    std::int64_t index;
    const BeaconFrame* frame;
    std::int64_t id;
    std::int32_t fcpu_time;
    BeaconHashBytes hash;
  };

  static std::vector<Found> Check(const std::vector<Row>& rows) {
    StoredBeaconCheck check;
    std::vector<Found> found;
    for (const Row& row : rows) {
      if (!check.Whole(row.hash, row.fcpu_time, *row.frame)) found.push_back({row.index, {row.id, row.fcpu_time}});
    }
    return found;
  }

  void Launch() {
    // One core checks while this one reads; on one core the read checks itself.
    // The rows stay shared with this thread, which checks them itself when no thread starts.
    auto rows = std::make_shared<const std::vector<Row>>(std::exchange(batch_, {}));
    batch_.reserve(kBatch);
    if (max_running_ > 0) {
      if (running_.size() >= max_running_) Collect();
      std::future<std::vector<Found>> started = StartAside([rows] { return Check(*rows); });
      if (started.valid()) {
        running_.push_back(std::move(started));
        return;
      }
    }
    Keep(Check(*rows));
  }
  void Collect() {
    Keep(running_.front().get());
    running_.pop_front();
  }
  void Keep(const std::vector<Found>& found) { found_.insert(found_.end(), found.begin(), found.end()); }

  const unsigned max_running_;
  std::vector<Row> batch_;
  std::deque<std::future<std::vector<Found>>> running_;
  std::vector<Found> found_;
};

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

}  // namespace

ArchiveRead ReadSqliteWhole(sqlite3* db, std::int64_t expected, BeaconStore& store,
                            const std::function<bool(std::int64_t)>& keep_going) {
  ArchiveRead read;
  Statement rows(db, "SELECT id, fcpu_time, hash, frame FROM beacons");
  if (!rows.Ok()) {
    read.error = QString::fromUtf8(sqlite3_errmsg(db));
    return read;
  }
  std::vector<std::int32_t, HugePageAllocator<std::int32_t>> times;
  times.reserve(static_cast<std::size_t>(std::max<std::int64_t>(expected, 0)));
  bool in_order = true;
  bool stopped = false;
  StoreCheck check;
  std::vector<DamagedBeacon> misshapen;
  constexpr int kFrameBytes = static_cast<int>(sizeof(BeaconFrame));
  constexpr int kHashBytes = static_cast<int>(kBeaconHashBytes);
  int step = SQLITE_ROW;
  std::int64_t row_count = 0;
  while ((step = sqlite3_step(rows.Get())) == SQLITE_ROW) {
    const std::int64_t id = sqlite3_column_int64(rows.Get(), 0);
    const std::int64_t time = sqlite3_column_int64(rows.Get(), 1);
    if (sqlite3_column_bytes(rows.Get(), 2) != kHashBytes || sqlite3_column_bytes(rows.Get(), 3) != kFrameBytes ||
        time != static_cast<std::int32_t>(time)) {
      misshapen.push_back({id, time});
    } else {
      in_order = in_order && (times.empty() || times.back() <= time);
      times.push_back(static_cast<std::int32_t>(time));
      store.AddBytes(static_cast<const std::uint8_t*>(sqlite3_column_blob(rows.Get(), 3)));
      check.Add(store.BeaconCount() - 1, store.Frame(store.BeaconCount()), id, static_cast<std::int32_t>(time),
                static_cast<const std::uint8_t*>(sqlite3_column_blob(rows.Get(), 2)));
    }
    if (keep_going && ++row_count % kAskEvery == 0 && !keep_going(store.BeaconCount())) {
      stopped = true;
      break;
    }
  }
  if (!stopped && step != SQLITE_DONE) {
    read.error = QString::fromUtf8(sqlite3_errmsg(db));
    read.file_damaged = (sqlite3_errcode(db) & 0xff) == SQLITE_CORRUPT;
  }

  const std::vector<StoreCheck::Found> found = check.Finish();
  std::vector<std::int64_t> dropped;
  read.damaged = std::move(misshapen);
  for (const StoreCheck::Found& f : found) {
    dropped.push_back(f.index);
    read.damaged.push_back(f.beacon);
  }
  std::sort(read.damaged.begin(), read.damaged.end(), [](const DamagedBeacon& a, const DamagedBeacon& b) {
    return a.fcpu_time != b.fcpu_time ? a.fcpu_time < b.fcpu_time : a.id < b.id;
  });
  // A stopped read keeps what it read in the order read, but never a damaged beacon.
  const bool sort = !in_order && !stopped && read.error.isEmpty();
  if (sort) {
    // Millions of beacons take seconds to sort: another thread sorts them, out of the caller's
    // reach (its store is empty meanwhile), while `keep_going` is still asked, so that a window
    // keeps handling its events. A stop is noted but the sort is finished: half a sort is no order.
    BeaconStore sorting;
    sorting.Swap(store);
    std::function<bool()> ask;
    if (keep_going) ask = [&] { return keep_going(read.beacons); };
    RunAside([&times, &dropped, &sorting] { Arrange(times, true, dropped, sorting); }, ask, kAskInterval);
    store.Swap(sorting);
  } else if (!dropped.empty()) {
    Arrange(times, false, dropped, store);
  }
  read.beacons = store.BeaconCount();
  return read;
}

}  // namespace qib2
