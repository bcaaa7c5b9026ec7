#include "ui/chart/chart_statistics.h"

namespace qib2::ui {

QString StatisticsText(const ValueStatistics& stats, const TextFormats& formats, const QString& unit, const QString& caption) {
  const QString lead = caption.isEmpty() ? QString() : caption + QStringLiteral(": ");
  if (stats.count == 0) return lead + QStringLiteral("no values");
  const auto text = [&](double v) { return QString::fromStdString(formats.Fixed2(v)); };
  QString line = lead + QStringLiteral("n %1   min %2   max %3   mean %4")
                            .arg(stats.count)
                            .arg(text(stats.low), text(stats.high), text(stats.Mean()));
  if (!unit.isEmpty()) line += QLatin1Char(' ') + unit;
  return line;
}

}  // namespace qib2::ui
