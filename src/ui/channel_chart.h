#pragma once
// The chart MSChart1: one channel over the beacons of the last load, x = record number. Long
// loads are thinned per pixel column (ColumnReduction); hovering still names the exact beacon
// and its value, read back from the store.

#include <QList>
#include <QPointF>
#include <QString>
#include <QtCharts/QChartView>
#include <cstdint>

#include "beacon/decode.h"
#include "store/beacon_store.h"
#include "texts/text_formats.h"

QT_BEGIN_NAMESPACE
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace qib2::ui {

class ChannelChart : public QChartView {
  Q_OBJECT

 public:
  ChannelChart(const BeaconStore& store, const TextFormats& formats, QWidget* parent);

  // Plots channel k of records 1..BeaconCount, replacing every earlier point.
  void Plot(int k);

  QList<QPointF> Points() const;
  std::int64_t PlottedCount() const { return plotted_count_; }
  int PlottedChannel() const { return plotted_channel_; }

  // "#<record>: <value text>" of the plotted point nearest to `pos` (viewport coordinates), or an
  // empty text when no point lies within a few pixels.
  QString PointTextAt(QPoint pos) const;

 protected:
  bool viewportEvent(QEvent* event) override;

 private:
  void SetRanges(const QList<QPointF>& points);
  // The plotted channel of beacon n, decoded from the store.
  double ValueAt(std::int64_t n) const;

  const BeaconStore& store_;
  const TextFormats& formats_;
  QLineSeries* series_;
  QValueAxis* x_axis_;
  QValueAxis* y_axis_;
  std::int64_t plotted_count_ = 0;
  int plotted_channel_ = 0;
  ChannelDecoder decode_ = nullptr;
};

}  // namespace qib2::ui
