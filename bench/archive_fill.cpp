// qib2-archive-fill: an archive of many distinct beacons for the archive's benchmarks and the
// picture of a year in docs/archive.md.
//
//   qib2-archive-fill ARCHIVE BEACONS [--days D] [--shuffle]
//
// Stores BEACONS beacons made from the generated ones (bench_data), their FCPU times spread evenly
// over D days (default 365) from 2013-03-10, so that each is distinct. Temperature +X (an LM20
// reading) follows a year's seasons and an orbit's sun and shade. They are stored in FCPU-time
// order, as passes imported as they come are; --shuffle stores them in a random order instead.
// Prints the import's beacons a second and the file's bytes per beacon.

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_captures.h"
#include "archive/archive_sink.h"
#include "bench_data.h"

namespace qib2::bench {
namespace {

constexpr std::int64_t kStart = 1362873600;  // 2013-03-10 00:00:00 UTC
constexpr double kOrbitSeconds = 95.0 * 60.0;
// Positions count from 1: the FCPU clock at 29..32, the LM20 millivolts of Temperature +X at 153..154.
constexpr std::size_t kFcpuIndex = 28;
constexpr std::size_t kLm20Index = 152;

void Put(BeaconFrame& frame, std::size_t index, std::uint32_t value, int bytes) {
  for (int b = 0; b < bytes; ++b) frame[index + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(value >> (8 * b));
}

BeaconFrame Make(std::int64_t i, std::int64_t beacons, double days, std::mt19937_64& random) {
  const std::vector<BeaconFrame>& frames = BeaconFrames();
  BeaconFrame frame = frames[static_cast<std::size_t>(i) % frames.size()];
  const double seconds = days * 86400.0 * static_cast<double>(i) / static_cast<double>(std::max<std::int64_t>(beacons, 1));
  Put(frame, kFcpuIndex, static_cast<std::uint32_t>(kStart + static_cast<std::int64_t>(seconds)), 4);
  const double season = std::sin(2 * std::numbers::pi * seconds / (365.25 * 86400.0));
  const double orbit = std::sin(2 * std::numbers::pi * seconds / kOrbitSeconds);
  std::normal_distribution<double> noise(0.0, 0.6);
  const double celsius = 8.0 + 14.0 * season + 9.0 * orbit + noise(random);
  // LM20: 1866.3 mV at 0 degrees, falling 11.69 mV a degree.
  Put(frame, kLm20Index, static_cast<std::uint32_t>(std::lround(1866.3 - 11.69 * celsius)), 2);
  return frame;
}

int Run(const QStringList& args) {
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: qib2-archive-fill ARCHIVE BEACONS [--days D] [--shuffle]\n");
    return 2;
  }
  const ParsedArchiveLocation location = ParseArchiveLocation(args[1]);
  const std::int64_t beacons = args[2].toLongLong();
  double days = 365;
  bool shuffle = false;
  for (qsizetype i = 3; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--days") && i + 1 < args.size()) {
      days = args[++i].toDouble();
    } else if (args[i] == QLatin1String("--shuffle")) {
      shuffle = true;
    } else {
      std::fprintf(stderr, "qib2-archive-fill: unknown argument %s\n", qPrintable(args[i]));
      return 2;
    }
  }
  if (!location.location || beacons <= 0 || !(days > 0)) {
    std::fprintf(stderr, "qib2-archive-fill: %s\n",
                 location.location ? "BEACONS and D must be above 0" : qPrintable(location.error));
    return 2;
  }
  Archive::Opened opened = Archive::Open(*location.location, Archive::Access::kWrite);
  if (!opened.archive) {
    std::fprintf(stderr, "qib2-archive-fill: %s\n", qPrintable(opened.error));
    return 1;
  }
  std::vector<std::int64_t> order(static_cast<std::size_t>(shuffle ? beacons : 0));
  std::iota(order.begin(), order.end(), std::int64_t{0});
  std::mt19937_64 random(1);
  std::shuffle(order.begin(), order.end(), random);

  const auto start = std::chrono::steady_clock::now();
  std::int64_t stored = 0;
  {
    const CaptureStart capture = StartCapture(
        *opened.archive,
        {.path = QStringLiteral("qib2-archive-fill"), .size = 0, .content_hash = {}, .station = QStringLiteral("BENCH")});
    ArchiveSink sink(*opened.archive, capture.id);
    for (std::int64_t i = 0; i < beacons; ++i) {
      const std::int64_t k = shuffle ? order[static_cast<std::size_t>(i)] : i;
      std::mt19937_64 noise(static_cast<std::uint64_t>(k));
      sink.Add(i + 1, Make(k, beacons, days, noise));
    }
    if (!sink.Flush()) {
      std::fprintf(stderr, "qib2-archive-fill: %s\n", qPrintable(sink.Error()));
      return 1;
    }
    stored = sink.NewBeacons();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  opened.archive.reset();  // the last connection checkpoints the WAL into the file
  std::printf("%lld beacons stored in %.1f s: %.0f beacons/s", static_cast<long long>(stored), seconds,
              static_cast<double>(stored) / seconds);
  if (!location.location->IsPostgres()) {
    std::printf(", %.1f file bytes/beacon",
                static_cast<double>(QFileInfo(location.location->path).size()) / static_cast<double>(beacons));
  }
  std::printf("\n");
  return 0;
}

}  // namespace
}  // namespace qib2::bench

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return qib2::bench::Run(QCoreApplication::arguments());
}
