#include "bench_data.h"

#include <map>
#include <sstream>

#include "beacon/beacon_selection.h"
#include "beacon/decode.h"
#include "frames/kiss_deframer.h"
#include "gen_capture/capture_generator.h"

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

const std::vector<FrameBuf>& BeaconBuffers() {
  static const std::vector<FrameBuf> buffers = [] {
    std::vector<FrameBuf> cut;
    const std::string& capture = Capture(kSampleBeacons);
    KissDeframer deframer;
    std::span rest(reinterpret_cast<const std::uint8_t*>(capture.data()), capture.size());
    while (!rest.empty()) {
      rest = rest.subspan(deframer.Feed(rest));
      if (deframer.FrameFinished() && IsBeacon(deframer.Buffer(), deframer.LastFrame())) cut.push_back(deframer.Buffer());
    }
    return cut;
  }();
  return buffers;
}

const std::vector<BeaconFrame>& BeaconFrames() {
  static const std::vector<BeaconFrame> frames = [] {
    std::vector<BeaconFrame> kept(BeaconBuffers().size());
    for (std::size_t i = 0; i < kept.size(); ++i) CopyBeaconFrame(BeaconBuffers()[i], kept[i]);
    return kept;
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
