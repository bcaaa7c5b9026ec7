// qib2-test-afsk-audio: the frames of a KISS capture as a 1200-baud AFSK radio would sound
// (Bell 202 tones, HDLC flags, bit stuffing, NRZI, the frame check sequence), written to standard
// output as 16-bit little-endian mono samples at 44100 Hz (or --rate N). A software TNC decodes that
// audio back into the very frames of the capture; only data frames of KISS port 0 are sent.
// With --g3ruh the frames go as 9600-baud G3RUH instead (NRZI, then the x^17 + x^12 + 1 scrambler,
// as two levels): Dire Wolf's own gen_packets cannot, as it ends a frame at its first zero byte.
// With --text it writes the frames instead as Dire Wolf's text form, one line each, bytes of the
// information field that are not plain printable ASCII as <0xNN>, for Dire Wolf's own
// gen_packets to modulate (9600 baud G3RUH); the last line has no newline, which gen_packets
// would send as data.
//
//   qib2-test-afsk-audio [--rate N] [--g3ruh] CAPTURE > audio.raw
//   qib2-test-afsk-audio --text CAPTURE > frames.txt

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

namespace {

double kSampleRate = 44100;
double kBaud = 1200;
bool g3ruh = false;
constexpr double kMark = 1200;
constexpr double kSpace = 2200;
constexpr double kAmplitude = 12000;
constexpr std::uint8_t kFlag = 0x7E;

class Modulator {
 public:
  void Flags(int count) {
    for (int i = 0; i < count; ++i) Byte(kFlag, false);
  }
  void Frame(const std::vector<std::uint8_t>& frame) {
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t b : frame) {
      crc ^= b;
      for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
    }
    crc = static_cast<std::uint16_t>(~crc);
    for (const std::uint8_t b : frame) Byte(b, true);
    Byte(static_cast<std::uint8_t>(crc & 0xFF), true);
    Byte(static_cast<std::uint8_t>(crc >> 8), true);
    ones_ = 0;
  }
  void Silence(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * kSampleRate); ++i) Sample(0);
  }
  const std::vector<std::int16_t>& Samples() const { return samples_; }

 private:
  // Least significant bit first; data bytes get a 0 after five 1s in a row, flags never do.
  void Byte(std::uint8_t b, bool stuffed) {
    for (int i = 0; i < 8; ++i) {
      const bool bit = (b >> i) & 1;
      Bit(bit);
      if (!stuffed) continue;
      ones_ = bit ? ones_ + 1 : 0;
      if (ones_ == 5) {
        Bit(false);
        ones_ = 0;
      }
    }
    if (!stuffed) ones_ = 0;
  }
  // NRZI: a 0 changes the tone (or the level), a 1 keeps it.
  void Bit(bool bit) {
    if (!bit) mark_ = !mark_;
    ++bits_;
    const auto end = static_cast<std::int64_t>(std::llround(static_cast<double>(bits_) * kSampleRate / kBaud));
    if (g3ruh) {
      const std::uint32_t x = (mark_ ? 1U : 0U) ^ ((lfsr_ >> 16) & 1U) ^ ((lfsr_ >> 11) & 1U);
      lfsr_ = (lfsr_ << 1) | x;
      while (static_cast<std::int64_t>(samples_.size()) < end) Sample(x != 0 ? kAmplitude : -kAmplitude);
      return;
    }
    const double step = 2 * std::numbers::pi * (mark_ ? kMark : kSpace) / kSampleRate;
    while (static_cast<std::int64_t>(samples_.size()) < end) {
      phase_ = std::fmod(phase_ + step, 2 * std::numbers::pi);
      Sample(kAmplitude * std::sin(phase_));
    }
  }
  void Sample(double v) { samples_.push_back(static_cast<std::int16_t>(std::lround(v))); }

  std::vector<std::int16_t> samples_;
  std::int64_t bits_ = 0;
  double phase_ = 0;
  bool mark_ = true;
  std::uint32_t lfsr_ = 0;
  int ones_ = 0;
};

// The frames of a KISS capture, escapes undone, each with its command byte first.
std::vector<std::vector<std::uint8_t>> KissFrames(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<std::uint8_t> frame;
  bool in_frame = false;
  bool escaped = false;
  for (const std::uint8_t b : bytes) {
    if (b == 0xC0) {
      if (in_frame && !frame.empty()) frames.push_back(frame);
      frame.clear();
      in_frame = true;
      escaped = false;
    } else if (escaped) {
      frame.push_back(b == 0xDC ? 0xC0 : b == 0xDD ? 0xDB : b);
      escaped = false;
    } else if (b == 0xDB) {
      escaped = true;
    } else {
      frame.push_back(b);
    }
  }
  return frames;
}

// An address field's callsign and SSID, as "CALL-N".
std::string Callsign(const std::uint8_t* address) {
  std::string call;
  for (int i = 0; i < 6; ++i) {
    const char c = static_cast<char>(address[i] >> 1);
    if (c != ' ') call += c;
  }
  const int ssid = (address[6] >> 1) & 0x0F;
  if (ssid != 0) call += "-" + std::to_string(ssid);
  return call;
}

// SOURCE>DEST,DIGI...:INFO for a UI frame (control 0x03, PID 0xF0), as gen_packets reads it.
bool TextFrame(const std::vector<std::uint8_t>& frame, std::string& line) {
  std::size_t at = 0;
  std::vector<std::string> calls;
  while (at + 7 <= frame.size()) {
    calls.push_back(Callsign(&frame[at]));
    at += 7;
    if (frame[at - 1] & 1) break;
  }
  if (calls.size() < 2 || at + 2 > frame.size() || frame[at] != 0x03 || frame[at + 1] != 0xF0) return false;
  line = calls[1] + ">" + calls[0];
  for (std::size_t i = 2; i < calls.size(); ++i) line += "," + calls[i];
  line += ":";
  for (std::size_t i = at + 2; i < frame.size(); ++i) {
    const std::uint8_t b = frame[i];
    if (b >= 0x20 && b < 0x7F && b != '<') {
      line += static_cast<char>(b);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "<0x%02x>", b);
      line += hex;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  bool text = false;
  int arg = 1;
  for (; arg + 1 < argc; ++arg) {
    if (std::strcmp(argv[arg], "--text") == 0) {
      text = true;
    } else if (std::strcmp(argv[arg], "--g3ruh") == 0) {
      g3ruh = true;
      kBaud = 9600;
    } else if (std::strcmp(argv[arg], "--rate") == 0 && arg + 2 < argc) {
      kSampleRate = std::atof(argv[++arg]);
    } else {
      break;
    }
  }
  if (arg + 1 != argc || kSampleRate < 8000) {
    std::fputs("usage: qib2-test-afsk-audio [--rate N] [--g3ruh] [--text] CAPTURE > audio.raw\n", stderr);
    return 2;
  }
  std::ifstream in(argv[arg], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qib2-test-afsk-audio: cannot read %s\n", argv[arg]);
    return 1;
  }
  const std::vector<std::uint8_t> capture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text) {
    std::string lines;
    for (const std::vector<std::uint8_t>& frame : KissFrames(capture)) {
      std::string line;
      if (frame.size() < 2 || frame.front() != 0 || !TextFrame({frame.begin() + 1, frame.end()}, line)) continue;
      if (!lines.empty()) lines += "\n";
      lines += line;
    }
    return std::fwrite(lines.data(), 1, lines.size(), stdout) == lines.size() ? 0 : 1;
  }
  Modulator radio;
  radio.Silence(0.2);
  // A second of flags first: the receiver's filters and level settle before the first frame.
  radio.Flags(g3ruh ? 1200 : 150);
  for (const std::vector<std::uint8_t>& frame : KissFrames(capture)) {
    if (frame.size() < 2 || frame.front() != 0) continue;
    radio.Flags(g3ruh ? 120 : 30);  // the transmitter's keying delay
    radio.Frame({frame.begin() + 1, frame.end()});
    radio.Flags(3);
    // G3RUH goes on without gaps: a stretch of digital silence, which no receiver gives, leaves
    // Dire Wolf's 9600-baud demodulator deaf to the frames after it.
    if (!g3ruh) radio.Silence(0.1);
  }
  radio.Silence(0.5);
  const std::vector<std::int16_t>& samples = radio.Samples();
  // Little-endian, as the machines this runs on store it.
  return std::fwrite(samples.data(), sizeof(std::int16_t), samples.size(), stdout) == samples.size() ? 0 : 1;
}
