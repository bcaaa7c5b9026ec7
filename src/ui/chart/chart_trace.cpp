#include "ui/chart/chart_trace.h"

#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>

#include "ui/chart/chart_mapping.h"

namespace qib2::ui {
namespace {

// One pixel: the raster engine draws such a pen with its cosmetic stroker. A wider pen goes
// through the general stroker, which takes over a second for the few thousand zigzags of a
// thinned noisy channel.
constexpr double kLineWidth = 1;
constexpr double kDotRadius = 2.5;
// Above the series and the grid of Qt Charts, below the marker, the legend and the tooltips.
constexpr double kOverlayZ = 20;
constexpr double kMainZ = 21;
// The band lets what lies under it show through: the grid, and an overlay's line.
constexpr int kBandAlpha = 70;

}  // namespace

ChartTrace::ChartTrace(QChart* chart, QValueAxis* x_axis, QValueAxis* y_axis, const QColor& colour, Layer layer)
    : ChartPlotItem(chart, x_axis, y_axis, layer == Layer::kMain ? kMainZ : kOverlayZ), colour_(colour) {}

void ChartTrace::SetRuns(ReducedRuns runs, qsizetype marked_limit) {
  runs_ = std::move(runs);
  mark_all_ = runs_.points.size() <= marked_limit;
  Relayout();
}

QList<QList<QPointF>> ChartTrace::RunPoints() const {
  QList<QList<QPointF>> out;
  qsizetype begin = 0;
  for (qsizetype b = 0; b <= runs_.breaks.size(); ++b) {
    const qsizetype end = b < runs_.breaks.size() ? runs_.breaks[b] : runs_.points.size();
    if (end > begin) out.append(runs_.points.mid(begin, end - begin));
    begin = end;
  }
  return out;
}

QRectF ChartTrace::boundingRect() const {
  return area_.adjusted(-kDotRadius - kLineWidth, -kDotRadius - kLineWidth, kDotRadius + kLineWidth, kDotRadius + kLineWidth);
}

QPointF ChartTrace::Map(const QPointF& value, const QRectF& area) const {
  return {MapX(value.x(), area, *x_axis_), MapY(value.y(), area, *y_axis_)};
}

QColor ChartTrace::BandColour() const {
  QColor tint = colour_;
  tint.setAlpha(kBandAlpha);
  return tint;
}

void ChartTrace::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (runs_.points.isEmpty() || !isVisible()) return;
  const QRectF area = chart_->plotArea();
  painter->save();
  painter->setClipRect(area.adjusted(-kDotRadius, -kDotRadius, kDotRadius, kDotRadius));
  painter->setRenderHint(QPainter::Antialiasing);
  if (DrawsBand()) {
    PaintBand(*painter, area);
  } else {
    PaintLine(*painter, area);
  }
  painter->restore();
}

void ChartTrace::PaintLine(QPainter& painter, const QRectF& area) const {
  QPen pen(colour_, kLineWidth);
  pen.setCosmetic(true);
  painter.setPen(pen);

  QPolygonF run;
  run.reserve(runs_.points.size());
  QPolygonF lone;  // points alone between gaps
  qsizetype next_break = 0;
  const auto finish = [&] {
    if (run.size() == 1) lone.append(run.front());
    if (run.size() > 1) painter.drawPolyline(run);
    run.clear();
  };
  for (qsizetype i = 0; i < runs_.points.size(); ++i) {
    if (next_break < runs_.breaks.size() && runs_.breaks[next_break] == i) {
      finish();
      ++next_break;
    }
    run.append(Map(runs_.points[i], area));
  }
  finish();

  painter.setPen(Qt::NoPen);
  painter.setBrush(colour_);
  if (mark_all_) {
    for (const QPointF& p : runs_.points) painter.drawEllipse(Map(p, area), kDotRadius, kDotRadius);
  } else {
    for (const QPointF& p : lone) painter.drawEllipse(p, kDotRadius, kDotRadius);
  }
}

void ChartTrace::PaintBand(QPainter& painter, const QRectF& area) const {
  // The band's outline in its own tint: a column whose values all agree still shows.
  QPen band_pen(BandColour(), kLineWidth);
  band_pen.setCosmetic(true);
  QPen line_pen(colour_, kLineWidth);
  line_pen.setCosmetic(true);
  const QList<BandColumn>& band = runs_.band;
  QPolygonF outline;
  QPolygonF means;
  QPolygonF lone;
  qsizetype begin = 0;
  for (qsizetype b = 0; b <= runs_.band_breaks.size(); ++b) {
    const qsizetype end = b < runs_.band_breaks.size() ? runs_.band_breaks[b] : band.size();
    outline.clear();
    means.clear();
    for (qsizetype i = begin; i < end; ++i) outline.append(Map(QPointF(band[i].x, band[i].high), area));
    for (qsizetype i = end; i-- > begin;) outline.append(Map(QPointF(band[i].x, band[i].low), area));
    for (qsizetype i = begin; i < end; ++i) means.append(Map(QPointF(band[i].x, band[i].mean), area));
    begin = end;
    if (means.isEmpty()) continue;
    painter.setPen(band_pen);
    painter.setBrush(BandColour());
    painter.drawPolygon(outline);
    if (means.size() == 1) {
      lone.append(means.front());
      continue;
    }
    painter.setPen(line_pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(means);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour_);
  for (const QPointF& p : lone) painter.drawEllipse(p, kDotRadius, kDotRadius);
}

}  // namespace qib2::ui
