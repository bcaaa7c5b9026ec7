#include "audio/modem_setup.h"

namespace qib2 {
namespace {

// Dire Wolf's bounds for the -r option.
constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 192000;
// The AFSK demodulator's filters outgrow Dire Wolf's at about 90 kHz: above this it takes every
// n-th sample instead (its "/n" of a modem line).
constexpr int kHighestAfskRate = 48000;
// G3RUH wants at least three samples a bit; Dire Wolf itself says "little hope" below that.
constexpr int kLowestG3ruhRate = 28800;

QString ModemLine(int baud, int sample_rate) {
  QString line = QStringLiteral("MODEM %1").arg(baud);
  if (baud == 1200 && sample_rate > kHighestAfskRate) {
    line += QStringLiteral(" /%1").arg((sample_rate + kHighestAfskRate - 1) / kHighestAfskRate);
  }
  return line + QLatin1Char('\n');
}

}  // namespace

std::optional<Modem> ParseModem(const QString& text) {
  if (text == QLatin1String("1200")) return Modem::k1200;
  if (text == QLatin1String("9600")) return Modem::k9600;
  if (text == QLatin1String("auto")) return Modem::kAuto;
  return std::nullopt;
}

QString ModemText(Modem modem) {
  switch (modem) {
    case Modem::k1200: return QStringLiteral("1200 baud AFSK");
    case Modem::k9600: return QStringLiteral("9600 baud G3RUH");
    case Modem::kAuto: return QStringLiteral("1200 baud AFSK and 9600 baud G3RUH");
  }
  return {};
}

int ModemAudioChannels(Modem modem) { return modem == Modem::kAuto ? 2 : 1; }

QString SampleRateProblem(int sample_rate, Modem modem) {
  if (sample_rate < kLowestRate || sample_rate > kHighestRate) {
    return QStringLiteral("Dire Wolf takes audio at %1 to %2 Hz, not at %3 Hz")
        .arg(kLowestRate)
        .arg(kHighestRate)
        .arg(sample_rate);
  }
  if (modem != Modem::k1200 && sample_rate < kLowestG3ruhRate) {
    return QStringLiteral("9600 baud needs audio at %1 Hz or more, not at %2 Hz (44100 or 48000 suit it)")
        .arg(kLowestG3ruhRate)
        .arg(sample_rate);
  }
  return {};
}

QString ModemConfiguration(Modem modem, int sample_rate, const QString& kiss_device) {
  // No network port: the frames come out on the terminal only. No output device: nothing is sent.
  QString text = QStringLiteral(
                     "ADEVICE stdin null\n"
                     "ARATE %1\n"
                     "ACHANNELS %2\n"
                     "AGWPORT 0\n"
                     "KISSPORT 0\n")
                     .arg(sample_rate)
                     .arg(ModemAudioChannels(modem));
  if (modem == Modem::kAuto) {
    text += QStringLiteral("CHANNEL 0\n") + ModemLine(1200, sample_rate);
    text += QStringLiteral("CHANNEL 1\n") + ModemLine(9600, sample_rate);
  } else {
    text += QStringLiteral("CHANNEL 0\n") + ModemLine(modem == Modem::k1200 ? 1200 : 9600, sample_rate);
  }
  // A frame one bit wrong is mended by its check sequence: more frames from a noisy pass.
  text += QStringLiteral("FIX_BITS 1\n");
  text += QStringLiteral("SERIALKISS %1 9600\n").arg(kiss_device);
  return text;
}

QStringList ModemArguments(const QString& configuration_path, int sample_rate, int audio_channels) {
  // -q d: frames are not read as APRS, which would call every beacon a bad position report.
  return {QStringLiteral("-c"), configuration_path,
          QStringLiteral("-t"), QStringLiteral("0"),
          QStringLiteral("-q"), QStringLiteral("d"),
          QStringLiteral("-r"), QString::number(sample_rate),
          QStringLiteral("-n"), QString::number(audio_channels),
          QStringLiteral("-b"), QStringLiteral("16"),
          QStringLiteral("-")};
}

}  // namespace qib2
