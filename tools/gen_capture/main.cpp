// qib2-gen-capture: writes a synthetic QIB-2 capture file for tests and demos.

#include <charconv>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gen_capture/capture_generator.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kRunError = 1;

constexpr std::string_view kUsage =
    "usage: qib2-gen-capture --beacons N [--seed S] [--other-percent P] [--cmd9-percent P]\n"
    "                        [--edge-cases] -o FILE\n"
    "\n"
    "Writes a deterministic synthetic capture (KISS-framed AX.25) of the QIB-2 downlink.\n"
    "\n"
    "  --beacons N        satellite beacons to write (N >= 0)\n"
    "  --seed S           random seed, 0..2^64-1 (default 1)\n"
    "  --other-percent P  percent of all frames sent by other stations, 0 <= P < 100 (default 20)\n"
    "  --cmd9-percent P   percent of satellite frames sent with KISS command byte 9, 0 <= P < 100 (default 1)\n"
    "  --edge-cases       add odd frames and junk that are not beacons, and beacons with extreme values\n"
    "  -o FILE            output file; '-' writes to standard output\n"
    "  -h, --help         show this help\n"
    "\n"
    "The counts of what was written go to standard error in one line.\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  qib2::gen::GenOptions options;
  std::string output;
  bool help = false;
};

template <typename Number>
Number ParseNumber(std::string_view flag, std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end) {
    throw UsageError("bad number for " + std::string(flag) + ": '" + std::string(text) + "'");
  }
  return value;
}

double ParsePercent(std::string_view flag, std::string_view text) {
  const auto percent = ParseNumber<double>(flag, text);
  if (!(percent >= 0.0 && percent < 100.0)) {
    throw UsageError(std::string(flag) + " must be at least 0 and below 100");
  }
  return percent / 100.0;
}

CommandLine ParseCommandLine(const std::vector<std::string_view>& args) {
  CommandLine line;
  std::optional<std::int64_t> beacons;
  std::optional<std::string> output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    const auto value = [&]() -> std::string_view {
      if (i + 1 >= args.size()) {
        throw UsageError(std::string(flag) + " needs a value");
      }
      return args[++i];
    };
    if (flag == "-h" || flag == "--help") {
      line.help = true;
      return line;
    }
    if (flag == "--beacons") {
      beacons = ParseNumber<std::int64_t>(flag, value());
      if (*beacons < 0) {
        throw UsageError("--beacons must not be negative");
      }
    } else if (flag == "--seed") {
      line.options.seed = ParseNumber<std::uint64_t>(flag, value());
    } else if (flag == "--other-percent") {
      line.options.other_fraction = ParsePercent(flag, value());
    } else if (flag == "--cmd9-percent") {
      line.options.cmd9_fraction = ParsePercent(flag, value());
    } else if (flag == "--edge-cases") {
      line.options.edge_cases = true;
    } else if (flag == "-o" || flag == "--output") {
      output = std::string(value());
    } else {
      throw UsageError("unknown argument '" + std::string(flag) + "'");
    }
  }
  if (!beacons) {
    throw UsageError("--beacons is required");
  }
  if (!output || output->empty()) {
    throw UsageError("-o FILE is required");
  }
  line.options.beacons = *beacons;
  line.output = *output;
  return line;
}

void PrintStats(const qib2::gen::GenStats& stats) {
  std::cerr << "beacons=" << stats.beacons << " other_frames=" << stats.other_frames << " cmd9_frames=" << stats.cmd9_frames
            << " edge_frames=" << stats.edge_frames << " bytes=" << stats.bytes << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  try {
    line = ParseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::cerr << "qib2-gen-capture: " << error.what() << "\n(try --help)\n";
    return kUsageError;
  }
  if (line.help) {
    std::cout << kUsage;
    return EXIT_SUCCESS;
  }

  try {
    qib2::gen::GenStats stats;
    if (line.output == "-") {
      std::ios::sync_with_stdio(false);
      stats = qib2::gen::GenerateCapture(line.options, std::cout);
    } else {
      std::ofstream file(line.output, std::ios::binary | std::ios::trunc);
      if (!file) {
        std::cerr << "qib2-gen-capture: cannot open '" << line.output << "' for writing\n";
        return kRunError;
      }
      stats = qib2::gen::GenerateCapture(line.options, file);
      file.close();
      if (!file) {
        throw std::runtime_error("closing the capture failed");
      }
    }
    PrintStats(stats);
  } catch (const std::exception& error) {
    std::cerr << "qib2-gen-capture: " << error.what() << '\n';
    return kRunError;
  }
  return EXIT_SUCCESS;
}
