/*
 * Serves each request for a channel's values from a small list kept in order of use, and reads
 * from the archive only what was stored since the last request. Values finds or makes the
 * channel's entry and moves it to the front; Update then appends the rows with newer ids, skips
 * damaged ones and restores time order. Ids mark how far a channel has been read, because beacon
 * clocks may not follow the order of storing.
 */
#include "serve/series_cache.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstring>

#include "archive/archive_integrity.h"
#include "beacon/decode.h"

namespace qib2 {

const std::vector<SeriesPoint>* SeriesCache::Values(Archive& archive, int k, QString& error) {
  auto it = std::find_if(channels_.begin(), channels_.end(), [k](const Channel& c) { return c.k == k; });
  if (it == channels_.end()) {
    if (channels_.size() >= channels_kept_) channels_.pop_back();
    channels_.push_front(Channel{k, 0, {}});
  } else {
    // Moves the list node itself, so a hit copies none of the values.
    channels_.splice(channels_.begin(), channels_, it);
  }
  Channel& channel = channels_.front();
  if (!Update(archive, channel, error)) {
    // A failed Update may have appended values it never sorted. Dropping the entry keeps the rest
    // in order, and the next request reads this channel from the start.
    channels_.pop_front();
    return nullptr;
  }
  return &channel.values;
}

bool SeriesCache::Update(Archive& archive, Channel& channel, QString& error) {
  QSqlQuery query(archive.Database());
  query.setForwardOnly(true);
  // The id order matters: last_id moves forward row by row, and a row that came out of order could
  // be passed over for good.
  query.prepare(QStringLiteral("SELECT id, fcpu_time, hash, frame FROM beacons WHERE id > ? ORDER BY id"));
  query.addBindValue(static_cast<qlonglong>(channel.last_id));
  if (!query.exec()) {
    error = SqlError(query);
    return false;
  }
  const ChannelDecoder decode = ChannelDecoderFor(channel.k);
  const std::size_t known = channel.values.size();
  StoredBeaconCheck check;
  BeaconFrame frame;
  while (query.next()) {
    // Set before the checks, so that a damaged row is not read again at the next update.
    channel.last_id = query.value(0).toLongLong();
    const std::int64_t fcpu_time = query.value(1).toLongLong();
    const QByteArray hash = query.value(2).toByteArray();
    const QByteArray bytes = query.value(3).toByteArray();
    if (bytes.size() != static_cast<qsizetype>(frame.size())) {
      ++damaged_;
      continue;
    }
    std::memcpy(frame.data(), bytes.constData(), frame.size());
    if (!check.Whole({reinterpret_cast<const std::uint8_t*>(hash.constData()), static_cast<std::size_t>(hash.size())}, fcpu_time,
                     frame)) {
      ++damaged_;
      continue;
    }
    const double value = decode(frame);
    if (HasValue(value)) channel.values.push_back({static_cast<std::int32_t>(fcpu_time), value});
  }
  // next() returns false both at the end of the rows and on a failure; only the error tells a full
  // read from a broken one.
  if (query.lastError().isValid()) {
    error = SqlError(query);
    return false;
  }
  // Beacons come in the order stored, mostly the order of their clocks; ties keep that order.
  const auto by_time = [](const SeriesPoint& a, const SeriesPoint& b) { return a.fcpu_time < b.fcpu_time; };
  // Found from a count, since the appends may have moved the vector's storage and left an earlier
  // iterator invalid.
  const auto fresh = channel.values.begin() + static_cast<std::ptrdiff_t>(known);
  std::stable_sort(fresh, channel.values.end(), by_time);
  // With 10, 20, 30 known and 25, 15 new, the sort gives 15, 25 and the merge 10, 15, 20, 25, 30.
  std::inplace_merge(channel.values.begin(), fresh, channel.values.end(), by_time);
  return true;
}

}  // namespace qib2
