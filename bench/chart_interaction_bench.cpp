// qib2_chart_bench: each interaction with the chart at a million beacons, from the event to the
// finished repaint, on Qt's offscreen platform. The target is 50 ms an interaction.
//
//   qib2_chart_bench [--beacons N] [benchmark options]
//
// The store holds a generated capture (seed 1), fed through the loader as a load would. Zoom and
// pan steps are measured where they cost most: at one wheel notch from the whole range, so that
// nearly every beacon is decoded anew. The gap figures compare the chart's one item per channel
// with one Qt Charts line series per unbroken run, on a channel that misses every other value.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <cstring>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "beacon/decode.h"
#include "gen_capture/capture_generator.h"
#include "load/capture_loader.h"
#include "store/beacon_store.h"
#include "texts/text_formats.h"
#include "ui/chart/channel_chart.h"

namespace qib2::bench {
namespace {

constexpr int kChannel = 38;        // PNI Mag X, the channel every load charts
constexpr int kOverlayA = 12;       // 5V Current(EPS)
constexpr int kOverlayB = 44;       // Gyro Temp X
constexpr int kGapChannel = 56;     // an LM20 field: beyond the sensor's curve it has no value
constexpr int kGapField = 153 - 1;  // its field's first byte in a stored frame
const QSize kChartSize(769, 273);   // MSChart1 in the main window

// Hands the generator's bytes straight to the loader, so a million beacons never sit in memory
// as a capture.
class LoaderStream : public std::streambuf {
 public:
  LoaderStream(CaptureLoader& loader, BeaconStore& store) : loader_(loader), store_(store) {
    buffer_.resize(1 << 20);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  ~LoaderStream() override { Flush(); }

 protected:
  int overflow(int c) override {
    Flush();
    if (c != traits_type::eof()) sputc(static_cast<char>(c));
    return 0;
  }
  int sync() override {
    Flush();
    return 0;
  }

 private:
  void Flush() {
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    BeaconSink* const sinks[] = {&store_};
    loader_.Feed(std::span(reinterpret_cast<const std::uint8_t*>(pbase()), size), sinks);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

  CaptureLoader& loader_;
  BeaconStore& store_;
  std::vector<char> buffer_;
};

void Generate(BeaconStore& store, std::int64_t beacons) {
  CaptureLoader loader;
  loader.StartLoad();
  store.StartLoad();
  LoaderStream stream(loader, store);
  std::ostream out(&stream);
  gen::GenerateCapture({.seed = 1, .beacons = beacons}, out);
  out.flush();
}

// The same beacons, with no value of the gap channel in every other one.
void CopyWithGaps(const BeaconStore& from, BeaconStore& to) {
  to.StartLoad();
  for (std::int64_t n = 1; n <= from.BeaconCount(); ++n) {
    BeaconFrame frame = *from.Frame(n);
    if (n % 2 == 0) {
      frame[kGapField] = 0x60;  // 60000 mV, little-endian
      frame[kGapField + 1] = 0xEA;
    }
    to.Add(n, frame);
  }
}

// The chart as the window holds it: a widget of MSChart1's size, shown.
struct ChartUnderTest {
  ChartUnderTest(const BeaconStore& store, const TextFormats& formats) : chart(store, formats, nullptr) {
    chart.resize(kChartSize);
    chart.show();
    QApplication::processEvents();
    chart.Plot(kChannel);
    Repaint();
  }
  void Repaint() {
    chart.viewport()->repaint();
    QApplication::processEvents();
  }
  void WheelAtCentre(int notches) {
    const QPointF at = chart.PlotRect().center();
    QWheelEvent event(at, chart.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart.viewport(), &event);
  }
  ui::ChannelChart chart;
};

struct Context {
  BeaconStore store;
  BeaconStore gap_store;
  TextFormats formats{QLocale::c()};
};

void Report(benchmark::State& state, const ui::ChannelChart& chart) {
  state.counters["beacons"] = static_cast<double>(chart.PlottedCount());
  state.counters["points"] = static_cast<double>(chart.Points().size());
}

void ZoomStep(benchmark::State& state, Context& context, ui::ChartXAxis axis, int overlay) {
  ChartUnderTest view(context.store, context.formats);
  view.chart.SetXAxis(axis);
  view.chart.SetOverlay(overlay);
  int notches = 1;
  for (auto _ : state) {
    view.WheelAtCentre(notches);
    view.Repaint();
    notches = -notches;
  }
  Report(state, view.chart);
}

void PanStep(benchmark::State& state, Context& context) {
  ChartUnderTest view(context.store, context.formats);
  view.WheelAtCentre(1);
  const QPoint at = view.chart.PlotRect().center().toPoint();
  int dx = 10;
  for (auto _ : state) {
    QMouseEvent press(QEvent::MouseButtonPress, at, view.chart.viewport()->mapToGlobal(at), Qt::MiddleButton, Qt::MiddleButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view.chart.viewport(), &press);
    const QPoint to = at + QPoint(dx, 0);
    QMouseEvent move(QEvent::MouseMove, to, view.chart.viewport()->mapToGlobal(to), Qt::NoButton, Qt::MiddleButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view.chart.viewport(), &move);
    view.Repaint();
    QMouseEvent release(QEvent::MouseButtonRelease, to, view.chart.viewport()->mapToGlobal(to), Qt::MiddleButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view.chart.viewport(), &release);
    dx = -dx;
  }
  Report(state, view.chart);
}

void MarkerMove(benchmark::State& state, Context& context) {
  ChartUnderTest view(context.store, context.formats);
  std::int64_t n = 1;
  for (auto _ : state) {
    n = n * 7919 % view.chart.PlottedCount() + 1;
    view.chart.SetMarker(n);
    view.Repaint();
  }
  Report(state, view.chart);
}

void OverlayChange(benchmark::State& state, Context& context) {
  ChartUnderTest view(context.store, context.formats);
  int overlay = kOverlayA;
  for (auto _ : state) {
    view.chart.SetOverlay(overlay);
    view.Repaint();
    overlay = overlay == kOverlayA ? kOverlayB : kOverlayA;
  }
  Report(state, view.chart);
}

void PlotChannel(benchmark::State& state, Context& context, const BeaconStore& store, int channel) {
  ChartUnderTest view(store, context.formats);
  for (auto _ : state) {
    view.chart.Plot(channel);
    view.Repaint();
  }
  Report(state, view.chart);
  state.counters["runs"] = static_cast<double>(view.chart.Runs().size());
}

// The window resized step by step between 1366 x 768 and 1920 x 1080 (50 px wider a step, the
// height in proportion) and back, from the resize to the finished repaint. The chart takes what the
// window has beyond its design size: it is the window's size less 597 x 543.
void ResizeStep(benchmark::State& state, Context& context) {
  ChartUnderTest view(context.store, context.formats);
  const QSize kSmallWindow(1366, 768);
  const QSize kLargeWindow(1920, 1080);
  const QSize kWindowBeyondChart(597, 543);
  std::vector<QSize> sizes;
  for (int width = kSmallWindow.width(); width <= kLargeWindow.width(); width += 50) {
    const int height = kSmallWindow.height() + (width - kSmallWindow.width()) * (kLargeWindow.height() - kSmallWindow.height()) /
                                                   (kLargeWindow.width() - kSmallWindow.width());
    sizes.push_back(QSize(width, height) - kWindowBeyondChart);
  }
  std::size_t step = 0;
  int direction = 1;
  for (auto _ : state) {
    if (step + 1 >= sizes.size()) direction = -1;
    if (step == 0) direction = 1;
    step = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(step) + direction);
    view.chart.resize(sizes[step]);
    view.Repaint();
  }
  Report(state, view.chart);
  state.counters["steps"] = static_cast<double>(sizes.size());
}

// The alternative the chart does not take: the runs it finds, each as a line series of its own.
void SeriesPerRun(benchmark::State& state, Context& context) {
  ChartUnderTest view(context.gap_store, context.formats);
  view.chart.Plot(kGapChannel);
  const QList<QList<QPointF>> runs = view.chart.Runs();
  QChartView other;
  other.resize(kChartSize);
  other.show();
  for (auto _ : state) {
    auto* chart = new QChart;
    chart->legend()->hide();
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    x->setRange(1, static_cast<double>(view.chart.PlottedCount()));
    y->setRange(view.chart.Statistics().low, view.chart.Statistics().high);
    for (const QList<QPointF>& run : runs) {
      auto* series = new QLineSeries;
      series->replace(run);
      series->setPointsVisible(run.size() == 1);
      chart->addSeries(series);
      series->attachAxis(x);
      series->attachAxis(y);
    }
    QChart* old = other.chart();
    other.setChart(chart);
    delete old;
    other.viewport()->repaint();
    QApplication::processEvents();
  }
  state.counters["runs"] = static_cast<double>(runs.size());
}

std::int64_t BeaconsArgument(int& argc, char** argv) {
  std::int64_t beacons = 1'000'000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--beacons") == 0) {
      beacons = std::stoll(argv[i + 1]);
      for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
      argc -= 2;
      break;
    }
  }
  return beacons;
}

}  // namespace
}  // namespace qib2::bench

int main(int argc, char** argv) {
  using namespace qib2::bench;
  using qib2::ui::ChartXAxis;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::int64_t beacons = BeaconsArgument(argc, argv);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);

  Context context;
  Generate(context.store, beacons);
  CopyWithGaps(context.store, context.gap_store);

  const auto add = [](const char* name, auto&& run) {
    benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  add("ZoomStep/beacon_axis", [&](benchmark::State& s) { ZoomStep(s, context, ChartXAxis::kBeaconNumber, 0); });
  add("ZoomStep/time_axis", [&](benchmark::State& s) { ZoomStep(s, context, ChartXAxis::kFcpuTime, 0); });
  add("ZoomStep/with_overlay", [&](benchmark::State& s) { ZoomStep(s, context, ChartXAxis::kBeaconNumber, kOverlayA); });
  add("PanStep", [&](benchmark::State& s) { PanStep(s, context); });
  add("MarkerMove", [&](benchmark::State& s) { MarkerMove(s, context); });
  add("OverlayChange", [&](benchmark::State& s) { OverlayChange(s, context); });
  add("ResizeStep", [&](benchmark::State& s) { ResizeStep(s, context); });
  add("Plot", [&](benchmark::State& s) { PlotChannel(s, context, context.store, kChannel); });
  add("Gaps/one_item_per_channel", [&](benchmark::State& s) { PlotChannel(s, context, context.gap_store, kGapChannel); });
  add("Gaps/series_per_run", [&](benchmark::State& s) { SeriesPerRun(s, context); });

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
