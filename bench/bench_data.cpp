#include "bench_data.h"

#include <map>
#include <sstream>

#include "capture/ax25.h"
#include "capture/frame_loop.h"
#include "gen_capture/capture_generator.h"
#include "telemetry/decode.h"

namespace qib2::bench {
namespace {

constexpr std::int64_t kSampleBeacons = 10000;

}  // namespace

const std::string& Capture(std::int64_t beacons) {
  static std::map<std::int64_t, std::string> captures;
  auto [it, added] = captures.try_emplace(beacons);
  if (added) {
    std::ostringstream out;
    gen::GenerateCapture({.seed = 1, .beacons = beacons}, out);
    it->second = out.str();
  }
  return it->second;
}

const std::vector<FrameBuf>& BeaconFrames() {
  static const std::vector<FrameBuf> frames = [] {
    std::vector<FrameBuf> cut;
    const std::string& capture = Capture(kSampleBeacons);
    FrameLoop loop;
    std::span rest(reinterpret_cast<const std::uint8_t*>(capture.data()), capture.size());
    while (!rest.empty()) {
      rest = rest.subspan(loop.Feed(rest));
      if (loop.FrameFinished() && IsBeacon(loop.Buffer(), loop.LastFrame())) cut.push_back(loop.Buffer());
    }
    return cut;
  }();
  return frames;
}

const std::vector<BeaconRecord>& Records() {
  static const std::vector<BeaconRecord> records = [] {
    std::vector<BeaconRecord> decoded(BeaconFrames().size());
    for (std::size_t i = 0; i < decoded.size(); ++i) DecodeBeacon(BeaconFrames()[i], decoded[i]);
    return decoded;
  }();
  return records;
}

QLocale LocaleByIndex(std::int64_t index) {
  switch (index) {
    case 1: return QLocale(QLocale::English, QLocale::UnitedStates);
    case 2: return QLocale(QLocale::German, QLocale::Germany);
    default: return QLocale::c();
  }
}

const char* LocaleName(std::int64_t index) {
  switch (index) {
    case 1: return "en_US";
    case 2: return "de_DE";
    default: return "C";
  }
}

}  // namespace qib2::bench
