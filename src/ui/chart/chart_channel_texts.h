#pragma once
// A channel's caption and unit from the channel table as the chart's legend, statistics line and
// channel picker show them: without the blanks the caption labels are padded with.

#include <QString>
#include <string_view>

#include "beacon/channel_table.h"

namespace qib2::ui {

inline QString TableText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

inline QString ChannelCaption(int k) { return TableText(ChannelAt(k).caption); }
inline QString ChannelUnit(int k) { return TableText(ChannelAt(k).unit); }

// "PNI Mag X [Gauss]", or the caption alone for a channel without a unit.
inline QString ChannelName(int k) {
  const QString unit = ChannelUnit(k);
  return unit.isEmpty() ? ChannelCaption(k) : ChannelCaption(k) + QStringLiteral(" [%1]").arg(unit);
}

}  // namespace qib2::ui
