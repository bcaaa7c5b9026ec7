// qib2_gui_bench: the window's load against the batch command on the same capture, in one run.
//
//   qib2_gui_bench --capture FILE [--rounds N] [--decode PATH]
//   qib2_gui_bench --probe FILE [--load-only]     one measured load, for a profiler
//   qib2_gui_bench --probe-archive FILE [--load-only]   the same with an archive (bench/archive_big)
//
// Each round runs qib2-decode on the capture and, in a fresh process of its own, one load in the
// main window under Qt's offscreen platform (this program again, with --probe); the two take
// turns at going first. The capture is read once beforehand so that it sits in the page cache,
// and every run writes a new CSV. Prints medians over the rounds next to the targets (see kLoadRatio
// and kBytesPerBeacon below, and the rows of RunRounds).

#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_run.h"
#include "gui_probe.h"
#include "files/output_name.h"
#include "store/beacon_store.h"

namespace qib2::bench {
namespace {

constexpr const char* kUsage =
    "usage: qib2_gui_bench --capture FILE [--rounds N] [--decode PATH]\n"
    "       qib2_gui_bench --probe FILE [--load-only]\n"
    "       qib2_gui_bench --probe-archive FILE [--load-only]\n";

using Figures = std::map<std::string, double>;

// Targets: the window's load of a capture takes at most this many times the batch command's wall
// time; each stored beacon costs at most this much resident memory on top of the fixed base (a
// stored beacon is its 245 frame bytes).
constexpr double kLoadRatio = 1.3;
constexpr double kBytesPerBeacon = 256;
// Store blocks a load must fill before the slope of resident memory is a figure.
constexpr double kBlocksForSlope = 4;

struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  const double median = values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
  return {median, values.front(), values.back()};
}

Spread Across(const std::vector<Figures>& rounds, const std::string& name) {
  std::vector<double> values;
  for (const Figures& figures : rounds) {
    if (const auto it = figures.find(name); it != figures.end()) values.push_back(it->second);
  }
  return SpreadOf(values);
}

Figures ReadFigures(const std::string& path) {
  Figures figures;
  std::ifstream in(path);
  std::string name;
  double value = 0;
  while (in >> name >> value) figures[name] = value;
  return figures;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

bool ReadThrough(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chunk(1 << 20);
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {}
  return in.eof();
}

// A figure the probe did not print reads as NaN, which no target meets.
double FigureOf(const Figures& figures, const std::string& name) {
  const auto it = figures.find(name);
  return it == figures.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
}

std::string CsvPathOf(const std::string& capture) {
  const QString full = QString::fromStdString(std::filesystem::absolute(capture).string());
  return OutputPath(full, u".csv").toStdString();
}

// `met` is empty where the figure cannot be held to its target.
void Row(const char* figure, const Spread& s, const char* unit, int decimals, const std::string& target = {},
         std::optional<bool> met = std::nullopt) {
  const char* verdict = target.empty() ? "" : !met ? "n/a" : *met ? "met" : "NOT MET";
  std::printf("%-34s | %9.*f %-2s | %9.*f - %-9.*f | %-26s | %s\n", figure, decimals, s.median, unit, decimals, s.low, decimals,
              s.high, target.c_str(), verdict);
}

std::string Format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

int RunRounds(const std::string& capture, int rounds, const std::string& decode, const std::string& self) {
  const std::string csv = CsvPathOf(capture);
  const std::string probe_out = csv + ".probe";
  if (!ReadThrough(capture)) {
    std::fprintf(stderr, "qib2_gui_bench: cannot read %s\n", capture.c_str());
    return 1;
  }
  std::printf("qib2_gui_bench: %s (%.1f MB), %d rounds, load average at start %s\n", capture.c_str(),
              static_cast<double>(std::filesystem::file_size(capture)) / 1e6, rounds, LoadAverage().c_str());
  // Warm-up: the CSV's blocks and the program's pages, as bench/run does.
  if (const ChildRun warm = RunChild({decode, capture}); !warm.ok) {
    std::fprintf(stderr, "qib2_gui_bench: %s\n", warm.error.c_str());
    return 1;
  }

  std::vector<double> decode_walls, decode_cpus, decode_peaks, ratios;
  std::vector<Figures> window_rounds;
  for (int i = 0; i < rounds; ++i) {
    auto run_decode = [&] {
      std::filesystem::remove(csv);
      const ChildRun run = RunChild({decode, capture});
      if (!run.ok) return run;
      decode_walls.push_back(run.wall_seconds);
      decode_cpus.push_back(run.cpu_seconds);
      decode_peaks.push_back(static_cast<double>(run.max_rss_kb) / 1024.0);
      return run;
    };
    auto run_window = [&] {
      std::filesystem::remove(csv);
      const ChildRun run = RunChild({self, "--probe", capture}, probe_out);
      if (run.ok) window_rounds.push_back(ReadFigures(probe_out));
      return run;
    };
    const ChildRun first = i % 2 ? run_window() : run_decode();
    const ChildRun second = i % 2 ? run_decode() : run_window();
    for (const ChildRun* run : {&first, &second}) {
      if (!run->ok) {
        std::fprintf(stderr, "qib2_gui_bench: round %d: %s\n", i + 1, run->error.c_str());
        return 1;
      }
    }
    ratios.push_back(FigureOf(window_rounds.back(), "load_s") / decode_walls.back());
  }
  std::filesystem::remove(csv);
  std::filesystem::remove(probe_out);

  const Spread decode_wall = SpreadOf(decode_walls);
  const Spread load = Across(window_rounds, "load_s");
  const Spread ratio = SpreadOf(ratios);
  const Spread gap = Across(window_rounds, "gap_ms");
  const Spread per_beacon = Across(window_rounds, "slope_bytes_per_beacon");
  const Spread show = Across(window_rounds, "show_record_ms");
  const Spread plot = Across(window_rounds, "plot_ms");
  const Spread repaint = Across(window_rounds, "repaint_ms");
  const double beacons = FigureOf(window_rounds.front(), "beacons");

  std::printf("\n%.0f beacons. Medians over %d rounds, then the spread (min - max) of the rounds.\n", beacons, rounds);
  std::printf("%-34s | %12s | %21s | %-26s | %s\n", "figure", "median", "spread", "target", "");
  std::printf("%s\n", std::string(112, '-').c_str());
  Row("qib2-decode (batch)", decode_wall, "s", 3);
  Row("window load", load, "s", 3, Format("<= %.3f s", kLoadRatio * decode_wall.median),
      load.median <= kLoadRatio * decode_wall.median);
  Row("window load / batch (per round)", ratio, "x", 2, Format("<= %.2f", kLoadRatio), ratio.median <= kLoadRatio);
  Row("largest gap between event passes", gap, "ms", 1, "<= 100 ms (worst round)", gap.high <= 100);
  // The store takes memory a 16 MB block at a time and faults the next block in ahead of the
  // load, so resident memory climbs in steps: the slope says little until a load fills a few.
  const bool enough_blocks = beacons >= kBlocksForSlope * static_cast<double>(BeaconStore::kFramesPerBlock);
  Row("memory per stored beacon", per_beacon, "B", 0,
      Format(enough_blocks ? "<= %.0f B + fixed base" : "<= %.0f B (load too short)", kBytesPerBeacon),
      enough_blocks ? std::optional(per_beacon.median <= kBytesPerBeacon) : std::nullopt);
  Row("ShowRecord (median of calls)", show, "ms", 3, "< 2 ms", show.median < 2);
  Row("PlotChannel", plot, "ms", 2, "< 200 ms", plot.median < 200);
  Row("chart repaint", repaint, "ms", 2, "< 50 ms", repaint.median < 50);

  std::printf("\nalso measured (medians):\n");
  std::printf(
      "  memory: window before the load %.1f MB, peak after the load %.1f MB (%.0f MB of it in huge pages),\n"
      "    peak by the end of the probe %.1f MB; batch peak %.1f MB. Per stored beacon is the slope of\n"
      "    resident memory over the count during the load, %.1f MB its fixed base;\n"
      "    (peak - before) / beacons = %.0f B\n",
      Across(window_rounds, "rss_base_mb").median, Across(window_rounds, "rss_peak_mb").median,
      Across(window_rounds, "huge_page_mb").median, Across(window_rounds, "rss_peak_end_mb").median,
      SpreadOf(decode_peaks).median, Across(window_rounds, "intercept_mb").median,
      Across(window_rounds, "bytes_per_beacon").median);
  std::printf("  CPU seconds: batch %.2f; window load %.2f, of which its event thread %.2f\n", SpreadOf(decode_cpus).median,
              Across(window_rounds, "process_cpu_s").median, Across(window_rounds, "main_cpu_s").median);
  std::printf(
      "  event passes during the load %.0f; largest gap began %.0f ms into the load; %.1f ms from the\n"
      "    last pass to the end of the load (the CSV's commit, ShowRecord(1), PlotChannel(38))\n",
      Across(window_rounds, "passes").median, Across(window_rounds, "gap_at_ms").median, Across(window_rounds, "tail_ms").median);
  std::printf("  ShowRecord 99th percentile %.3f ms; scroll step with the boxes' repaint %.3f ms\n",
              Across(window_rounds, "show_record_p99_ms").median, Across(window_rounds, "scroll_step_ms").median);
  std::printf("  PlotChannel slowest of a round %.2f ms; points drawn %.0f\n", Across(window_rounds, "plot_max_ms").median,
              Across(window_rounds, "chart_points").median);
  std::printf("  hover %.3f ms, %.0f of %.0f points hovered named a beacon\n", Across(window_rounds, "hover_ms").median,
              Across(window_rounds, "hover_named").median, Across(window_rounds, "hover_tried").median);
  std::printf("load average at end: %s\n", LoadAverage().c_str());
  return 0;
}

}  // namespace
}  // namespace qib2::bench

int main(int argc, char** argv) {
  using namespace qib2::bench;
  std::string capture;
  std::string decode;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if ((arg == "--probe" || arg == "--probe-archive") && has_value) {
      return RunGuiProbe(argc, argv, argv[i + 1], i + 2 < argc && std::strcmp(argv[i + 2], "--load-only") == 0,
                         arg == "--probe" ? ProbeSource::kCapture : ProbeSource::kArchive);
    }
    if (arg == "--capture" && has_value) {
      capture = argv[++i];
    } else if (arg == "--decode" && has_value) {
      decode = argv[++i];
    } else if (arg == "--rounds" && has_value) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fputs(kUsage, arg == "-h" || arg == "--help" ? stdout : stderr);
      return arg == "-h" || arg == "--help" ? 0 : 2;
    }
  }
  if (capture.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  if (decode.empty()) decode = (self.parent_path() / "qib2-decode").string();
  return RunRounds(capture, rounds, decode, self.string());
}
