#pragma once
// What Dire Wolf is told: its configuration for one modem (or both on one audio), and whether a
// sample rate suits it. Dire Wolf takes audio only from its standard input here: it never opens a
// sound device, never transmits (no output device, no PTT, no beacons) and listens on no port.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace qib2 {

enum class Modem : std::uint8_t {
  k1200,  // 1200 baud AFSK (Bell 202)
  k9600,  // 9600 baud G3RUH
  kAuto,  // both demodulators on the same audio, frames taken from both
};

std::optional<Modem> ParseModem(const QString& text);
QString ModemText(Modem modem);

// The audio channels Dire Wolf reads: one, or two carrying the same samples for both modems.
int ModemAudioChannels(Modem modem);

// Why Dire Wolf cannot take audio at `sample_rate` for `modem`, or an empty text when it can.
QString SampleRateProblem(int sample_rate, Modem modem);

// The configuration file's text. `kiss_device` is the terminal Dire Wolf hands its frames to.
QString ModemConfiguration(Modem modem, int sample_rate, const QString& kiss_device);

// Dire Wolf's arguments: the configuration, no colours, samples from standard input.
QStringList ModemArguments(const QString& configuration_path, int sample_rate, int audio_channels);

}  // namespace qib2
