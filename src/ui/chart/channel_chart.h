#pragma once
// The chart MSChart1: draws what its ChartModel holds (one channel over the beacons of the last
// load, x by beacon number, by FCPU date-time or by reception time (UTC), optionally a second
// channel on its own right-hand axis) and redraws whenever the model changes. Long loads are
// thinned per pixel column over the visible range only, so zooming in reveals every beacon; a
// beacon without a value breaks the line, and on a time axis so does the time between two passes.
// Hovering names the exact beacon and its value, read back from the store; clicking a point asks
// the window to show that beacon, and the beacon the window shows carries a marker. The line above
// the plot gives the visible range's count, minimum, maximum and mean. The context menu picks
// channels and the x axis and exports the chart as PNG or SVG and the visible values as CSV. Behind
// the charted channel's line lie its limits, when it has any (ChartLimitLines), and the y axis
// stretches to take in the thresholds near its values (ValueAxisRange).

#include <QList>
#include <QPointF>
#include <QString>
#include <QtCharts/QChartView>
#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>

#include "beacon/limits.h"
#include "files/atomic_file.h"
#include "store/beacon_store.h"
#include "texts/text_formats.h"
#include "ui/chart/chart_channel_picker.h"
#include "ui/chart/chart_context_menu.h"
#include "ui/chart/chart_export.h"
#include "ui/chart/chart_gestures.h"
#include "ui/chart/chart_model.h"
#include "ui/chart/chart_picture_size.h"
#include "ui/chart/chart_sequence.h"
#include "ui/chart/chart_statistics.h"

QT_BEGIN_NAMESPACE
class QCategoryAxis;
class QChart;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace qib2::ui {

class ChartLimitLines;
class ChartMarker;
class ChartTrace;

class ChannelChart : public QChartView, private ChartViewControl {
  Q_OBJECT

 public:
  // The limits of channel k, or nullptr when it has none.
  using LimitsLookup = std::function<const ChannelLimits*(int k)>;

  ChannelChart(const BeaconStore& store, const TextFormats& formats, QWidget* parent);
  ~ChannelChart() override;

  // What is charted; every change of it redraws the chart.
  ChartModel& Model() { return model_; }
  const ChartModel& Model() const { return model_; }

  // Each as ChartModel's.
  void SetStore(const BeaconStore& store) { model_.SetStore(store); }
  void SetOverlay(int k) { model_.SetOverlay(k); }
  void SetXAxis(ChartXAxis axis) { model_.SetXAxis(axis); }
  void Grow() { model_.Grow(); }
  void ZoomTo(double low, double high) { model_.ZoomTo(low, high); }
  void ResetZoom() override { model_.ResetZoom(); }
  bool IsZoomed() const { return model_.IsZoomed(); }
  std::pair<double, double> VisibleRange() const { return model_.VisibleRange(); }

  // Points of the charted channel as drawn, in sequence order; when zoomed, the nearest point on
  // either side of the visible range comes with them, so the line runs on to the plot's edges.
  QList<QPointF> Points() const;
  // The same cut where the line breaks.
  QList<QList<QPointF>> Runs() const;
  QList<QList<QPointF>> OverlayRuns() const;
  // The items that draw the charted channel and the overlay.
  const ChartTrace& MainTrace() const { return *main_.item; }
  const ChartTrace& OverlayTrace() const { return *overlay_.item; }
  // The charted channel's limit lines and bands.
  const ChartLimitLines& LimitLines() const { return *limit_lines_; }
  std::int64_t PlottedCount() const { return model_.PlottedCount(); }
  int PlottedChannel() const { return model_.Main().channel; }
  int OverlayChannel() const { return model_.Overlay().channel; }
  ChartXAxis XAxis() const { return model_.XAxis(); }
  std::int64_t MarkedBeacon() const { return model_.MarkedBeacon(); }
  bool MarkerShown() const;
  const ValueStatistics& Statistics() const { return model_.Main().stats; }
  const ValueStatistics& OverlayStatistics() const { return model_.Overlay().stats; }
  const QString& StatisticsLine() const { return statistics_line_; }

  // "#<record>: <value text>" of the plotted point nearest to `pos` (viewport coordinates), or an
  // empty text when no point lies within a few pixels.
  QString PointTextAt(QPoint pos) const;
  // The beacon of that point, or 0.
  std::int64_t BeaconAt(QPoint pos, double radius) const;

  // Where the menu's channel picker and file dialogs come from; tests put their own here.
  void SetChannelChooser(ChannelChooser chooser) { choose_channel_ = std::move(chooser); }
  void SetSaveChooser(SaveChooser chooser) { choose_save_ = std::move(chooser); }
  void SetPictureSizeChooser(PictureSizeChooser chooser) { choose_size_ = std::move(chooser); }
  // The path of the capture shown, asked when a picture is titled or a file name suggested.
  void SetCaptureSource(std::function<QString()> source) { capture_source_ = std::move(source); }
  // Where the charted channel's limits come from; asked at every redraw. None draws no limits.
  void SetLimitsLookup(LimitsLookup lookup);

  // The picture's title line: the channel, the capture's file name and the range shown, in
  // beacons or, on the time axis, in date-times.
  QString PictureTitle() const;
  // Where the save dialogs open: the last folder written to (else the capture's) and a name
  // made of the capture's and the channel's.
  QString SuggestedPath(const QString& suffix) const;
  // The chart with its title line drawn to fill `pixels`: laid out no smaller than it is on
  // screen and scaled up to the size asked, so the text grows with the picture.
  WriteOutcome ExportImage(const QString& path, QSize pixels);
  // The visible range's beacons with the charted channel (and the overlay) as CSV.
  WriteOutcome ExportCsv(const QString& path);

  QRectF PlotRect() const override;

  // The keyboard's cursor (chart_cursor.cpp): Left/Right walk the points, Page Up/Down a tenth of
  // those in view, Home/End the first and last, Enter shows its beacon, + and - zoom around it;
  // the Menu key and Shift+F10 open the context menu. 0 while there is none.
  std::int64_t CursorBeacon() const { return PositionOf(cursor_beacon_) >= 0 ? cursor_beacon_ : 0; }
  // "Beacon #12, 10 Mar 2013 14:22:05: PNI Mag X 0.12 Gauss", or empty without a cursor.
  QString CursorText() const;
  // What the chart shows, for a screen reader: the channels, how many beacons and which, the
  // lowest, highest and last value, and the cursor.
  QString Description() const;

  static constexpr double kMinimumSpan = ChartModel::kMinimumSpan;

 public slots:
  // Charts channel k = 4..148 (ChartModel::Plot); the window calls it for the channel chosen
  // anywhere, the chart's own menu included.
  void Plot(int k) { model_.Plot(k); }
  // The beacon the window shows; 0 for none.
  void SetMarker(std::int64_t n) { model_.SetMarker(n); }
  // The limits the lookup gives changed: the lines and the y axis follow.
  void ShowLimitsChanged() { Redraw(false); }

 signals:
  // A click on the point of beacon n.
  void BeaconClicked(std::int64_t n);
  // The operator chose channel k in the chart (its menu's picker). The chart does not plot it
  // itself: whoever shows the channel elsewhere too calls Plot.
  void ChannelChosen(int k);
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
  // The focus frame, drawn over the chart's edge (chart_cursor.cpp).
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // The drawing of one of the model's traces.
  struct TraceView {
    QLineSeries* series = nullptr;  // empty: name, colour, legend and axes only
    QCategoryAxis* y_axis = nullptr;
    ChartTrace* item = nullptr;
  };

  void AddTrace(QChart* target, TraceView& trace, const QColor& colour, Qt::Alignment side, bool main);
  // The pixel columns the model thins the visible range to.
  int Columns() const;
  void ShowChange(ChartModel::Change change);
  void ShowChannels();
  // Updates axes, lines, marker and the statistics line from the model. With only the overlay
  // changed, the charted channel's line and axis stay as they are.
  void Redraw(bool overlay_only);
  void SetXTicks();
  void SetYRange(const ValueStatistics& stats, const ChannelLimits* limits, QCategoryAxis* axis);
  void PlaceMarker();
  void UpdateLegend();
  void UpdateStatisticsLine();

  void ZoomToPixels(double from_x, double to_x) override;
  void ZoomAroundPixel(double x, double factor) override;
  void PanPixels(double dx) override;
  void ClickAt(QPoint pos) override;

  // Sequence position of beacon n, or -1 when it has none on the axis.
  std::int64_t PositionOf(std::int64_t n) const;
  bool HasPointAt(std::int64_t position) const;
  // From position `from`, `step` positions on, to the nearest point in that direction.
  void MoveCursor(std::int64_t from, std::int64_t step);
  void PlaceCursor();
  bool CursorKey(const QKeyEvent& event);
  void OpenMenuByKeyboard();

  void ConnectMenu();
  void PickChannel();
  void PickOverlay();
  void ChooseAndExportImage();
  void ChooseAndExportCsv();
  void Report(const WriteOutcome& outcome);
  // Thins and labels the visible range anew for the chart's present size.
  void Relayout();

  const TextFormats& formats_;
  ChartModel model_;
  QCategoryAxis* x_axis_;
  TraceView main_;
  TraceView overlay_;
  ChartMarker* marker_ = nullptr;
  ChartMarker* cursor_marker_ = nullptr;
  std::int64_t cursor_beacon_ = 0;
  ChartLimitLines* limit_lines_ = nullptr;
  LimitsLookup limits_of_;
  QString statistics_line_;
  // What the x axis labels were made for: range, axis and plot width.
  std::tuple<double, double, ChartXAxis, double> ticks_made_for_{0, 0, ChartXAxis::kBeaconNumber, -1};
  ChartGestures gestures_;
  ChartMenu menu_;
  ChannelChooser choose_channel_;
  SaveChooser choose_save_;
  PictureSizeChooser choose_size_;
  std::function<QString()> capture_source_;
  QString last_folder_;
};

}  // namespace qib2::ui
