#pragma once
// Go to a beacon (Ctrl+G): by its number, or by an FCPU date-time, which finds the nearest beacon.

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

#include "store/beacon_store.h"

namespace qib2::ui {

struct GoToTarget {
  std::int64_t beacon = 0;
  // A date-time before the capture's earliest beacon clock or after its latest: the beacon is
  // only the nearest one, and the user is told so.
  bool outside = false;
};

// The beacon `text` names: a number ("1234" or "#1234", within 1..count), or an FCPU date-time in
// UTC, as the window shows it in `locale` ("10 Mar 2013 14:22:55", "10.03.2013 14:22:55", the
// date alone for its midnight) or in ISO 8601 ("2013-03-10 14:22:05", "2013-03-10T14:22", a date
// alone), each also without its seconds, which names the beacon whose clock is nearest to it (the first of equals). Nothing for
// any other text, or a store without beacons.
std::optional<GoToTarget> BeaconToGoTo(const QString& text, const BeaconStore& store, const QLocale& locale = QLocale::c());

// What the status line says when `typed` names no beacon of a store of `count`: a number beyond
// the count, or text that is neither a number nor a date-time, with what Go to Beacon takes.
QString NoBeaconText(const QString& typed, std::int64_t count, const QLocale& locale);

// The date-time pattern the window shows in `locale`, e.g. "d MMM yyyy HH:mm:ss".
QString ShownDateTimePattern(const QLocale& locale);

}  // namespace qib2::ui
