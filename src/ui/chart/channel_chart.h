#pragma once
// The chart MSChart1: one channel over the beacons of the last load, x by beacon number or by
// FCPU date-time (UTC), optionally a second channel on its own right-hand axis. Long loads are
// thinned per pixel column (ColumnReduction) over the visible range only, so zooming in reveals
// every beacon; a beacon without a value breaks the line, and on the time axis so does the time
// between two passes. Each channel is decoded once per Plot. Hovering names the exact beacon and
// its value, read back from the store; clicking a point asks the window to show that beacon,
// and the beacon the window shows carries a marker. The line above the plot gives the visible
// range's count, minimum, maximum and mean. The context menu picks channels and the x axis and
// exports the chart as PNG or SVG and the visible values as CSV.

#include <QList>
#include <QPointF>
#include <QString>
#include <QtCharts/QChartView>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "beacon/decode.h"
#include "store/huge_pages.h"
#include "files/atomic_file.h"
#include "store/beacon_store.h"
#include "texts/text_formats.h"
#include "ui/chart/chart_channel_picker.h"
#include "ui/chart/chart_context_menu.h"
#include "ui/chart/chart_export.h"
#include "ui/chart/chart_gestures.h"
#include "ui/chart/chart_sequence.h"
#include "ui/chart/chart_statistics.h"
#include "ui/chart/column_reduction.h"

QT_BEGIN_NAMESPACE
class QCategoryAxis;
class QChart;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace qib2::ui {

class ChartMarker;
class ChartTrace;

class ChannelChart : public QChartView, private ChartViewControl {
  Q_OBJECT

 public:
  ChannelChart(const BeaconStore& store, const TextFormats& formats, QWidget* parent);
  ~ChannelChart() override;

  // Charts from `store` from now on. Nothing of the earlier store is read again: the chart is
  // empty, unzoomed and unmarked until the next Plot.
  void SetStore(const BeaconStore& store);

  // Plots channel k = 4..148 of records 1..BeaconCount, replacing every earlier point; the
  // overlay and the x axis stay, and so does the zoom while the count is the same. Other k
  // change nothing.
  void Plot(int k);
  // Charts channel k = 4..148 on the right-hand axis as well, in its own colour and with a
  // legend; 0 removes it.
  void SetOverlay(int k);
  void SetXAxis(ChartXAxis axis);
  // The beacon the window shows; 0 for none.
  void SetMarker(std::int64_t n);
  // Beacons were added to the store since the last Plot (a live reception): the chart takes
  // them in and keeps its channels, axis and zoom. While every beacon is a point of its own,
  // only the new beacons are decoded and their points added; otherwise the visible range is
  // thinned anew.
  void Grow();

  // The visible x range, in beacon numbers or FCPU seconds; clamped to the beacons charted and
  // never narrower than kMinimumSpan. The whole range is no zoom.
  void ZoomTo(double low, double high);
  void ResetZoom() override;
  bool IsZoomed() const { return zoom_.has_value(); }
  std::pair<double, double> VisibleRange() const { return {visible_low_, visible_high_}; }

  // Points of the charted channel as drawn, in sequence order; when zoomed, the nearest point on
  // either side of the visible range comes with them, so the line runs on to the plot's edges.
  QList<QPointF> Points() const;
  // The same cut where the line breaks.
  QList<QList<QPointF>> Runs() const;
  QList<QList<QPointF>> OverlayRuns() const;
  std::int64_t PlottedCount() const { return plotted_count_; }
  int PlottedChannel() const { return main_.channel; }
  int OverlayChannel() const { return overlay_.channel; }
  ChartXAxis XAxis() const { return sequence_.Axis(); }
  std::int64_t MarkedBeacon() const { return marked_; }
  bool MarkerShown() const;
  const ValueStatistics& Statistics() const { return main_.stats; }
  const ValueStatistics& OverlayStatistics() const { return overlay_.stats; }
  const QString& StatisticsLine() const { return statistics_line_; }

  // "#<record>: <value text>" of the plotted point nearest to `pos` (viewport coordinates), or an
  // empty text when no point lies within a few pixels.
  QString PointTextAt(QPoint pos) const;
  // The beacon of that point, or 0.
  std::int64_t BeaconAt(QPoint pos, double radius) const;

  // Where the menu's channel picker and file dialogs come from; tests put their own here.
  void SetChannelChooser(ChannelChooser chooser) { choose_channel_ = std::move(chooser); }
  void SetSaveChooser(SaveChooser chooser) { choose_save_ = std::move(chooser); }

  WriteOutcome ExportImage(const QString& path);
  // The visible range's beacons with the charted channel (and the overlay) as CSV.
  WriteOutcome ExportCsv(const QString& path);

  QRectF PlotRect() const override;

  static constexpr double kMinimumSpan = 4;

 signals:
  // A click on the point of beacon n.
  void BeaconClicked(std::int64_t n);
  // The menu's channel picker chose channel k. Nobody listening, the chart plots it itself.
  void ChannelPicked(int k);
  void StatisticsChanged(const QString& line);
  // What became of an export, for the status line.
  void Reported(const QString& text);

 protected:
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Trace {
    int channel = 0;
    ChannelDecoder decode = nullptr;
    // The channel of beacons 1..values.size(), decoded once per Plot: every zoom or pan step
    // thins the visible range anew, and reading a million values from here takes a few
    // milliseconds where decoding them from the frames takes tens.
    std::vector<double, HugePageAllocator<double>> values;
    QLineSeries* series = nullptr;  // empty: name, colour, legend and axes only
    QValueAxis* y_axis = nullptr;
    ChartTrace* item = nullptr;
    ValueStatistics stats;
  };

  void AddTrace(QChart* target, Trace& trace, const QColor& colour, Qt::Alignment side);
  // Thins the visible range anew and updates axes, lines, marker and the statistics line. With
  // only the overlay changed, the charted channel's line and axis stay as they are.
  void Redraw(bool overlay_only = false);
  void ReduceTrace(Trace& trace, int columns);
  void SetXTicks();
  void SetYRange(const Trace& trace);
  void PlaceMarker();
  void UpdateLegend();
  void UpdateStatisticsLine();
  // The x range of every beacon charted.
  std::pair<double, double> DataExtent() const;
  // Clamps the zoom to DataExtent, or drops it when it would show every beacon or none.
  void KeepZoomInside();
  // Beacon n's x value.
  double XOfBeacon(std::int64_t n) const;
  double ValueAt(const Trace& trace, std::int64_t n) const;
  // Decodes the beacons counted since the trace's values were last read.
  void ExtendValues(Trace& trace) const;

  void ZoomToPixels(double from_x, double to_x) override;
  void ZoomAroundPixel(double x, double factor) override;
  void PanPixels(double dx) override;
  void ClickAt(QPoint pos) override;

  void ConnectMenu();
  void PickChannel();
  void PickOverlay();
  void ChooseAndExportImage();
  void ChooseAndExportCsv();
  void Report(const WriteOutcome& outcome);

  const BeaconStore* store_;
  const TextFormats& formats_;
  QCategoryAxis* x_axis_;
  Trace main_;
  Trace overlay_;
  ChartMarker* marker_ = nullptr;
  ChartSequence sequence_;
  std::int64_t plotted_count_ = 0;
  std::optional<std::pair<double, double>> zoom_;
  double visible_low_ = 0;
  double visible_high_ = 2;
  std::int64_t first_visible_ = 0;  // sequence positions
  std::int64_t last_visible_ = -1;
  std::int64_t marked_ = 0;
  QString statistics_line_;
  // What the x axis labels were made for: range, axis and plot width.
  std::tuple<double, double, ChartXAxis, double> ticks_made_for_{0, 0, ChartXAxis::kBeaconNumber, -1};
  ChartGestures gestures_;
  ChartMenu menu_;
  ChannelChooser choose_channel_;
  SaveChooser choose_save_;
};

}  // namespace qib2::ui
