#pragma once
// Where the x axis puts its labels and what they say, for the range on screen: beacon numbers at
// 1, 2 or 5 times a power of ten, or FCPU date-times (UTC) at whole seconds, minutes, hours or
// days, in the program's own date-time texts.

#include <QLocale>
#include <QString>
#include <vector>

#include "texts/text_formats.h"

namespace qib2::ui {

struct AxisTick {
  double value = 0;
  QString label;
};

// 1, 2 or 5 times a power of ten, at least `raw`.
double NiceStep(double raw);

// Ticks inside low..high, at most `max_ticks` of them (at least one step).
std::vector<AxisTick> BeaconNumberTicks(double low, double high, int max_ticks);

// Ticks inside low..high (seconds since 1970). A tick on a new day shows the date and time (the
// date alone at midnight); the ticks after it on the same day show the time of day only.
std::vector<AxisTick> TimeTicks(double low, double high, int max_ticks, const TextFormats& formats);

// Ticks of a value axis at whole multiples of `step` inside low..high, each computed as k * step
// (never by adding steps up, which leaves residues such as -2.776e-17 where 0 belongs), labelled
// with as many decimals as the step needs, in `locale`'s decimal separator and without grouping.
std::vector<AxisTick> ValueTicks(double low, double high, double step, const QLocale& locale);

}  // namespace qib2::ui
