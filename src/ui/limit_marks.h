#pragma once
// The value boxes' limit states. A box in limits looks as always; a yellow or red one gets a
// frame (amber or red, 2 px) and a symbol in its corner that tells the four states apart without
// colour: one arrow for yellow, two for red, pointing down for low and up for high. Its tooltip
// names the threshold crossed. The value's text stays as it is: the report copies it.

#include <QString>
#include <array>
#include <vector>

#include "beacon/beacon_record.h"
#include "beacon/limits.h"
#include "texts/text_formats.h"
#include "ui/channel_placement.h"

class QWidget;

namespace qib2::ui {

class ChannelGrid;

// "↓" yellow low, "⇊" red low, "↑" yellow high, "⇈" red high; empty for ok and no value.
QString LimitSymbol(LimitState state);
// A threshold as the limits file could write it, with the locale's decimal separator.
QString ThresholdText(double threshold, const TextFormats& formats);
// "red low: 3.00 V at or below 2.97"; `value` is the text the value box shows.
QString LimitTip(const LimitVerdict& verdict, const QString& value, const QString& unit, const TextFormats& formats);

struct ChannelVerdict {
  int channel = 0;
  double value = 0;
  LimitVerdict verdict;
};
// Every channel of `limits` that is out of them in `record`, by channel.
std::vector<ChannelVerdict> OutOfLimits(const BeaconRecord& record, const LimitsTable& limits);

class LimitMarks {
 public:
  explicit LimitMarks(const ChannelGrid& grid) : grid_(grid) {}

  // Marks the boxes of `out` and unmarks every other (all of them when `out` is empty). Before the grid writes the texts: a
  // marked box leaves room for its symbol.
  void Show(const std::vector<ChannelVerdict>& out, const RecordTexts& texts, const TextFormats& formats);
  // After the grid wrote the texts: adds each marked box's threshold to its tooltip.
  void AddTips() const;

  LimitState StateOf(int k) const { return state_[static_cast<std::size_t>(k)]; }

 private:
  void Mark(int k, LimitState state);

  const ChannelGrid& grid_;
  std::array<LimitState, kIndexCount> state_{};
  std::array<QWidget*, kIndexCount> frame_{};
  std::array<QString, kIndexCount> tip_{};
};

}  // namespace qib2::ui
