#include "gui_probe.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCharts/QChart>
#include <QtCharts/QXYSeries>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "files/output_name.h"
#include "ui/chart/channel_chart.h"
#include "ui/main_window.h"

namespace qib2::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kShowRecordCalls = 2000;
constexpr int kScrollSteps = 200;
constexpr int kPlotRounds = 9;
constexpr int kRepaintRounds = 15;
constexpr int kHoverPositions = 200;
// Channels of every display kind and value shape: steps, noise, flags, whole numbers.
constexpr std::array kPlotChannels = {38, 6, 27, 50, 77, 100, 120, 148, 9};

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// VmRSS and VmHWM of this process, in kB.
struct Memory {
  long rss_kb = 0;
  long hwm_kb = 0;
};

Memory ReadMemory() {
  Memory memory;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // "VmHWM:\t  123456 kB"
    if (line.starts_with("VmRSS:")) memory.rss_kb = std::stol(line.substr(6));
    if (line.starts_with("VmHWM:")) memory.hwm_kb = std::stol(line.substr(6));
  }
  return memory;
}

// Resident memory of this process in bytes, cheap enough to read in every event pass.
double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Least-squares line through (beacons, resident bytes) taken during a load: its slope is what
// each stored beacon costs, its intercept the memory that does not grow with the count.
struct MemoryLine {
  double bytes_per_beacon = 0;
  double base_bytes = 0;
};

MemoryLine FitMemory(const std::vector<std::pair<double, double>>& samples) {
  if (samples.size() < 2) return {};
  double mean_x = 0, mean_y = 0;
  for (const auto& [x, y] : samples) {
    mean_x += x;
    mean_y += y;
  }
  mean_x /= static_cast<double>(samples.size());
  mean_y /= static_cast<double>(samples.size());
  double cov = 0, var = 0;
  for (const auto& [x, y] : samples) {
    cov += (x - mean_x) * (y - mean_y);
    var += (x - mean_x) * (x - mean_x);
  }
  if (!(var > 0)) return {};
  const double slope = cov / var;
  return {slope, mean_y - slope * mean_x};
}

// CPU seconds, user and system, of the calling thread or of the whole process.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Memory the kernel backs with transparent huge pages, in MB.
double HugePageMegabytes() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.starts_with("AnonHugePages:")) return static_cast<double>(std::stol(line.substr(14))) / 1024.0;
  }
  return 0;
}

// Timestamps every pass of the event loop: a zero timer fires once in each round of events,
// including the rounds the load lets through while it yields.
class EventPassMeter {
 public:
  // `on_pass` runs in every pass, after its timestamp is taken.
  explicit EventPassMeter(std::function<void()> on_pass) {
    passes_.reserve(1 << 20);
    QObject::connect(&timer_, &QTimer::timeout, [this, on_pass = std::move(on_pass)] {
      passes_.push_back(Clock::now());
      on_pass();
    });
  }
  void Start() {
    passes_.clear();
    start_ = Clock::now();
    timer_.start(0);
  }
  void Stop() {
    end_ = Clock::now();
    timer_.stop();
  }

  std::size_t Passes() const { return passes_.size(); }
  // The longest stretch without a pass, from the start to the end, and where it began.
  std::pair<double, double> LargestGap() const {
    Clock::time_point last = start_;
    double largest = 0, at = 0;
    auto consider = [&](Clock::time_point t) {
      if (const double gap = Milliseconds(t - last); gap > largest) {
        largest = gap;
        at = Milliseconds(last - start_);
      }
      last = t;
    };
    for (const Clock::time_point t : passes_) consider(t);
    consider(end_);
    return {largest, at};
  }
  // Stretches without a pass longer than `limit`, the stretch after the last pass included.
  int GapsOver(double limit) const {
    int over = 0;
    Clock::time_point last = start_;
    for (const Clock::time_point t : passes_) {
      over += Milliseconds(t - last) > limit;
      last = t;
    }
    return over + (Milliseconds(end_ - last) > limit);
  }
  double Tail() const { return Milliseconds(end_ - (passes_.empty() ? start_ : passes_.back())); }

 private:
  QTimer timer_;
  std::vector<Clock::time_point> passes_;
  Clock::time_point start_, end_;
};

void Print(const char* name, double value) { std::printf("%s %.6f\n", name, value); }

}  // namespace

int RunGuiProbe(int argc, char** argv, const char* capture_path, bool load_only, ProbeSource source) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool archive = source == ProbeSource::kArchive;
  const QString capture = QFileInfo(QString::fromLocal8Bit(capture_path)).absoluteFilePath();
  const QString csv = archive ? QString() : OutputPath(capture, u".csv");
  if (!archive) QFile::remove(csv);

  // Recent captures go to a settings file of the probe's own, never to the user's.
  QTemporaryDir settings_dir;
  ui::MainWindow window(std::make_unique<QSettings>(settings_dir.filePath(QStringLiteral("probe.ini")), QSettings::IniFormat));
  window.SetFileChooser([&](QWidget*) { return capture; });
  const auto choose_capture = [&](QWidget*, ui::ArchiveDialog::Purpose, const QStringList&, const QString&) {
    return ui::ArchiveChoice{capture, {}};
  };
  window.SetArchiveChooser(choose_capture);
  window.show();
  QApplication::processEvents();
  auto* open = window.findChild<QAction*>(archive ? QStringLiteral("MenuFileOpenArchive") : QStringLiteral("MenuFileOpen"));
  auto* chart = window.findChild<ui::ChannelChart*>(QStringLiteral("MSChart1"));
  if (!open || !chart) {
    std::fprintf(stderr, "gui probe: the window has no open action or MSChart1\n");
    return 1;
  }

  const Memory before = ReadMemory();
  std::vector<std::pair<double, double>> memory_samples;
  memory_samples.reserve(1 << 16);
  EventPassMeter meter([&] {
    if (window.BeaconCount() > 0) memory_samples.emplace_back(static_cast<double>(window.BeaconCount()), ResidentBytes());
  });
  meter.Start();
  const double main_cpu_before = CpuSeconds(RUSAGE_THREAD);
  const double process_cpu_before = CpuSeconds(RUSAGE_SELF);
  const auto load_start = Clock::now();
  open->trigger();  // File > Open or Open Archive, answered with the path
  const auto load_end = Clock::now();
  const double main_cpu = CpuSeconds(RUSAGE_THREAD) - main_cpu_before;
  const double process_cpu = CpuSeconds(RUSAGE_SELF) - process_cpu_before;
  meter.Stop();
  const Memory after = ReadMemory();

  const std::int64_t beacons = window.BeaconCount();
  const bool csv_ok = archive || QFileInfo(csv).exists();
  if (beacons <= 0 || !csv_ok) {
    std::fprintf(stderr, "gui probe: the load of %s counted %lld beacons, CSV %s\n", capture_path,
                 static_cast<long long>(beacons), csv_ok ? "written" : "missing");
    return 1;
  }
  const auto [gap, gap_at] = meter.LargestGap();
  Print("beacons", static_cast<double>(beacons));
  Print("load_s", std::chrono::duration<double>(load_end - load_start).count());
  Print("main_cpu_s", main_cpu);
  Print("process_cpu_s", process_cpu);
  Print("passes", static_cast<double>(meter.Passes()));
  Print("gap_ms", gap);
  Print("gap_at_ms", gap_at);
  Print("tail_ms", meter.Tail());
  Print("gaps_over_50ms", meter.GapsOver(50));
  Print("gaps_over_100ms", meter.GapsOver(100));
  Print("rss_base_mb", static_cast<double>(before.rss_kb) / 1024.0);
  Print("rss_peak_mb", static_cast<double>(after.hwm_kb) / 1024.0);
  Print("huge_page_mb", HugePageMegabytes());
  // The last point: every beacon stored and charted.
  memory_samples.emplace_back(static_cast<double>(beacons), static_cast<double>(after.rss_kb) * 1024.0);
  const MemoryLine line = FitMemory(memory_samples);
  Print("slope_bytes_per_beacon", line.bytes_per_beacon);
  Print("intercept_mb", line.base_bytes / (1024.0 * 1024.0));
  Print("bytes_per_beacon", static_cast<double>(after.hwm_kb - before.rss_kb) * 1024.0 / static_cast<double>(beacons));
  QApplication::processEvents();
  if (load_only) return 0;

  std::mt19937_64 random(1);
  std::uniform_int_distribution<std::int64_t> record(1, beacons);
  std::vector<double> show;
  show.reserve(kShowRecordCalls);
  for (int i = 0; i < kShowRecordCalls; ++i) {
    const std::int64_t n = record(random);
    const auto t0 = Clock::now();
    window.ShowRecord(n);
    show.push_back(Milliseconds(Clock::now() - t0));
  }
  Print("show_record_ms", Median(show));
  Print("show_record_p99_ms", Quantile(show, 0.99));

  // A step of the scroll bar as the user sees it: the record and the repaint of its boxes.
  std::vector<double> steps;
  for (int i = 0; i < kScrollSteps; ++i) {
    const std::int64_t n = record(random);
    const auto t0 = Clock::now();
    window.ShowRecord(n);
    QApplication::processEvents();
    steps.push_back(Milliseconds(Clock::now() - t0));
  }
  Print("scroll_step_ms", Median(steps));

  std::vector<double> plots;
  for (int i = 0; i < kPlotRounds; ++i) {
    const int k = kPlotChannels[static_cast<std::size_t>(i) % kPlotChannels.size()];
    const auto t0 = Clock::now();
    window.PlotChannel(k);
    plots.push_back(Milliseconds(Clock::now() - t0));
    QApplication::processEvents();  // the axes lay out before the next round
  }
  Print("plot_ms", Median(plots));
  Print("plot_max_ms", *std::max_element(plots.begin(), plots.end()));

  window.PlotChannel(ui::kStartChannel);
  QApplication::processEvents();
  std::vector<double> repaints;
  for (int i = 0; i < kRepaintRounds; ++i) {
    const auto t0 = Clock::now();
    chart->viewport()->repaint();
    repaints.push_back(Milliseconds(Clock::now() - t0));
  }
  Print("repaint_ms", Median(repaints));
  Print("chart_points", static_cast<double>(chart->Points().size()));

  // Hover over points of the drawn series: each must name a beacon.
  const QList<QPointF> points = chart->Points();
  auto* series = chart->chart()->series().value(0);
  std::vector<double> hovers;
  int named = 0;
  for (int i = 0; i < kHoverPositions && !points.isEmpty() && series; ++i) {
    const QPointF point = points[static_cast<qsizetype>(i) * points.size() / kHoverPositions];
    const QPoint pos = chart->mapFromScene(chart->chart()->mapToScene(chart->chart()->mapToPosition(point, series)));
    const auto t0 = Clock::now();
    const QString text = chart->PointTextAt(pos);
    hovers.push_back(Milliseconds(Clock::now() - t0));
    if (!text.isEmpty()) ++named;
  }
  Print("hover_ms", Median(hovers));
  Print("hover_named", named);
  Print("hover_tried", static_cast<double>(hovers.size()));
  Print("rss_peak_end_mb", static_cast<double>(ReadMemory().hwm_kb) / 1024.0);
  std::fflush(stdout);
  return 0;
}

}  // namespace qib2::bench
