#pragma once
// Go to a beacon (Ctrl+G): by its number, or by an FCPU date-time, which finds the nearest beacon.

#include <QString>
#include <cstdint>
#include <optional>

#include "store/beacon_store.h"

namespace qib2::ui {

// The beacon `text` names: a number ("1234" or "#1234", within 1..count), or an FCPU date-time in
// UTC in ISO 8601 ("2013-03-10 14:22:05", "2013-03-10T14:22", a date alone for its midnight),
// which names the beacon whose clock is nearest to it (the first of equals). Nothing for any
// other text, or a store without beacons.
std::optional<std::int64_t> BeaconToGoTo(const QString& text, const BeaconStore& store);

}  // namespace qib2::ui
