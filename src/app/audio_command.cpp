#include "app/audio_command.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <memory>

#include "app/live_batch.h"
#include "audio/audio_keeper.h"
#include "audio/device_source.h"
#include "audio/file_source.h"
#include "audio/modem_link.h"
#include "audio/modem_setup.h"
#include "files/output_name.h"

namespace qib2 {
namespace {

// How often a reception from a sound card prints its audio level.
constexpr std::chrono::seconds kLevelEvery{5};
// Below this level (peak to peak, Dire Wolf's scale) the audio is too quiet to decode.
constexpr int kQuietLevel = 5;
// More than one sample in a thousand at full scale is clipping.
constexpr std::int64_t kClippedPerMille = 1;

int BadArguments(const QString& text) {
  std::fprintf(stderr, "qib2-decode: %s (see --help)\n", text.toLocal8Bit().constData());
  return 2;
}

int Failed(const QString& text) {
  std::fprintf(stderr, "qib2-decode: %s\n", text.toLocal8Bit().constData());
  return 1;
}

std::string Text(const QString& text) { return text.toStdString(); }

// The level line, with a warning when the audio is too quiet or clipping.
void PrintLevel(const FedLevel& level, std::ostream& out) {
  if (level.samples == 0) return;
  out << "audio level " << level.level;
  if (level.level < kQuietLevel) {
    out << ": too quiet to decode, turn the receiver's audio up";
  } else if (level.clipped * 1000 > level.samples * kClippedPerMille) {
    out << ": clipping (" << level.clipped << " samples at full scale), turn the audio down";
  }
  out << "\n" << std::flush;
}

}  // namespace

AudioOptions AddAudioOptions(QCommandLineParser& parser) {
  AudioOptions options{
      QCommandLineOption(QStringLiteral("audio"),
                         QStringLiteral("Receive from a sound card through Dire Wolf (Debian package direwolf): an "
                                        "ALSA capture device such as default or plughw:1,0. Recorded and decoded as "
                                        "--live does; runs until SIGINT, SIGTERM or SIGHUP."),
                         QStringLiteral("DEVICE")),
      QCommandLineOption(QStringLiteral("audio-file"),
                         QStringLiteral("Decode a recording of the radio's audio (WAV or FLAC, any sample rate, 16 "
                                        "or 24 bits or float, mono or the left channel) through Dire Wolf, recorded "
                                        "and decoded as --live does."),
                         QStringLiteral("FILE")),
      QCommandLineOption(QStringLiteral("audio-channel"),
                         QStringLiteral("With --audio-file: the channel of a stereo file, left (default) or right."),
                         QStringLiteral("left|right")),
      QCommandLineOption(QStringLiteral("modem"),
                         QStringLiteral("With --audio or --audio-file: 1200 (AFSK, default), 9600 (G3RUH) or auto "
                                        "(both on the same audio)."),
                         QStringLiteral("1200|9600|auto")),
      QCommandLineOption(QStringLiteral("audio-start"),
                         QStringLiteral("With --audio-file: when the file's first sample was recorded (ISO 8601, UTC "
                                        "unless an offset is given); each frame is then dated by its place in the "
                                        "audio. Without it the frames get no reception time."),
                         QStringLiteral("ISO8601")),
      QCommandLineOption(QStringLiteral("keep-audio"),
                         QStringLiteral("With --audio or --audio-file: keep the audio Dire Wolf heard as FLAC beside "
                                        "the recording.")),
  };
  for (const QCommandLineOption* option :
       {&options.audio, &options.audio_file, &options.channel, &options.modem, &options.start, &options.keep}) {
    parser.addOption(*option);
  }
  return options;
}

std::optional<int> RunAudioCommand(const QCommandLineParser& parser, const AudioOptions& options, const LiveOptions& live_options,
                                   const ShareOptions& share_options, const AlertOptions& alert_options,
                                   const TextFormats& formats) {
  const bool device = parser.isSet(options.audio);
  const bool file = parser.isSet(options.audio_file);
  if (!device && !file) {
    for (const QCommandLineOption* option : {&options.channel, &options.modem, &options.start, &options.keep}) {
      if (parser.isSet(*option)) {
        return BadArguments(QStringLiteral("--%1 goes with --audio or --audio-file").arg(option->names().front()));
      }
    }
    return std::nullopt;
  }
  if (device && file) return BadArguments(QStringLiteral("--audio and --audio-file do not go together"));
  if (parser.isSet(live_options.live)) return BadArguments(QStringLiteral("--live does not go with --audio or --audio-file"));
  if (!parser.positionalArguments().isEmpty() || parser.isSet(QStringLiteral("tlm")) || parser.isSet(QStringLiteral("summary"))) {
    return BadArguments(QStringLiteral("--audio and --audio-file take no capture files, --tlm or --summary"));
  }
  if (parser.isSet(live_options.baud)) return BadArguments(QStringLiteral("--baud goes with --live DEVICE"));
  Modem modem = Modem::k1200;
  if (parser.isSet(options.modem)) {
    const std::optional<Modem> parsed = ParseModem(parser.value(options.modem));
    if (!parsed) return BadArguments(QStringLiteral("--modem takes 1200, 9600 or auto"));
    modem = *parsed;
  }
  AudioChannel channel = AudioChannel::kLeft;
  if (parser.isSet(options.channel)) {
    if (device) return BadArguments(QStringLiteral("--audio-channel goes with --audio-file"));
    const QString value = parser.value(options.channel);
    if (value != QLatin1String("left") && value != QLatin1String("right")) {
      return BadArguments(QStringLiteral("--audio-channel takes left or right"));
    }
    if (value == QLatin1String("right")) channel = AudioChannel::kRight;
  }
  std::optional<QDateTime> start;
  if (parser.isSet(options.start)) {
    if (device)
      return BadArguments(QStringLiteral("--audio-start goes with --audio-file: a sound card's frames get their arrival time"));
    QDateTime parsed = QDateTime::fromString(parser.value(options.start), Qt::ISODateWithMs);
    if (!parsed.isValid())
      return BadArguments(QStringLiteral("--audio-start takes an ISO 8601 time such as 2013-03-10T14:22:05Z"));
    // A time without a zone is UTC, as every time the program writes.
    if (parsed.timeSpec() == Qt::LocalTime) parsed = QDateTime(parsed.date(), parsed.time(), QTimeZone::utc());
    start = parsed;
  }

  std::unique_ptr<SampleSource> source;
  QString name;
  if (file) {
    const QString path = parser.value(options.audio_file);
    auto file_source = std::make_unique<FileSource>(path, channel);
    if (!file_source->IsOpen()) return Failed(file_source->Error());
    if (const QString problem = SampleRateProblem(file_source->SampleRate(), modem); !problem.isEmpty()) {
      return Failed(QStringLiteral("%1: %2").arg(path, problem));
    }
    std::cout << Text(path) << ": " << Text(file_source->Info().format) << ", " << file_source->SampleRate() << " Hz, "
              << QString::number(static_cast<double>(file_source->Length()) / file_source->SampleRate(), 'f', 1).toStdString()
              << " s, through Dire Wolf's " << Text(ModemText(modem)) << " demodulator\n";
    name = QStringLiteral("Dire Wolf hearing %1").arg(path);
    source = std::move(file_source);
  } else {
    const QString device_name = parser.value(options.audio);
    std::cout << "recording from " << Text(device_name) << " at " << kDeviceSampleRate << " Hz through Dire Wolf's "
              << Text(ModemText(modem)) << " demodulator\n";
    name = QStringLiteral("Dire Wolf hearing %1").arg(device_name);
    source = std::make_unique<DeviceSource>(device_name);
  }

  ParsedAlerts alerts = AlertsOf(parser, alert_options, std::cerr);
  if (alerts.exit_code != 0) return alerts.exit_code;

  LiveRequest request;
  request.once = file;
  if (parser.isSet(live_options.record_dir)) request.record_dir = parser.value(live_options.record_dir);
  if (parser.isSet(live_options.once)) request.once = true;
  request.line.name = name;
  LiveBatch* running = nullptr;
  ModemLink* link = nullptr;
  AudioKeeper keeper;
  const bool keep = parser.isSet(options.keep);
  SampleSource& samples = *source;
  ModemLink::Notes notes{
      .heard = {},
      .problem = [](const QString& problem) { std::cout << "Dire Wolf: " << Text(problem) << "\n"
                                                        << std::flush; },
      .fed = {},
  };
  if (keep) {
    notes.fed = [&](std::span<const std::int16_t> fed) {
      if (!keeper.IsOpen() && keeper.Error().isEmpty() && running && !running->Status().recording.isEmpty()) {
        if (!keeper.Open(OutputPath(running->Status().recording, u".flac"), samples.SampleRate())) {
          std::cerr << "qib2-decode: " << Text(keeper.Error()) << "\n";
        }
      }
      keeper.Add(fed);
    };
  }
  request.line.make = [&](TncLink::Events events) {
    auto made = std::make_unique<ModemLink>(modem, samples, std::move(events), notes);
    link = made.get();
    return made;
  };
  if (start) {
    const std::int64_t start_ms = start->toMSecsSinceEpoch();
    request.line.received_at = [&link, start_ms, &samples]() -> std::optional<ReceptionTime> {
      const std::int64_t place_ms = link->SamplesTaken() * 1000 / samples.SampleRate();
      return ReceptionTime(std::chrono::milliseconds(start_ms + place_ms));
    };
  } else if (file) {
    request.line.received_at = [] { return std::optional<ReceptionTime>(); };
  }

  QTimer level_timer;
  level_timer.setInterval(kLevelEvery);
  QObject::connect(&level_timer, &QTimer::timeout, [&link] {
    if (link) PrintLevel(link->TakeLevel(), std::cout);
  });
  bool stopped = false;
  std::optional<ModemStatus> final_status;
  FedLevel final_level;
  int code = RunReception(parser, std::move(request), share_options, std::move(alerts), formats, QStringLiteral("audio ") + name,
                          [&](LiveBatch* batch) {
                            // Before the reception is gone: a stopped one ends well wherever it stood.
                            if (!batch && running) stopped = running->Status().end == ReceptionEnd::kStopped;
                            if (!batch && link) {
                              // The link goes with the reception: what it ended with stays.
                              level_timer.stop();
                              final_status = link->Status();
                              final_level = link->TakeLevel();
                              link = nullptr;
                            }
                            running = batch;
                            if (batch) level_timer.start();
                          });
  level_timer.stop();
  if (final_status) {
    const ModemStatus& status = *final_status;
    if (file) PrintLevel(final_level, std::cout);
    std::cout << "Dire Wolf heard " << status.heard << " frames";
    if (status.frame_level) std::cout << ", the last at audio level " << *status.frame_level;
    std::cout << "\n";
    if (file && !status.audio_ended && !stopped && code == 0) {
      std::cerr << "qib2-decode: the audio was not decoded to its end: " << Text(status.problem) << "\n";
      code = 1;
    }
  }
  if (keeper.IsOpen()) {
    if (keeper.Close()) {
      std::cout << "audio kept in " << Text(keeper.Path()) << "\n";
    } else {
      std::cerr << "qib2-decode: " << Text(keeper.Error()) << "\n";
      code = std::max(code, 1);
    }
  } else if (keep && !keeper.Error().isEmpty()) {
    code = std::max(code, 1);
  }
  std::cout << std::flush;
  return code;
}

}  // namespace qib2
