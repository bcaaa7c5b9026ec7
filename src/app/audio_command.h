#pragma once
// The command-line side of reception from audio through Dire Wolf:
//   qib2-decode --audio DEVICE | --audio-file FILE [--modem 1200|9600|auto] [--audio-channel right]
//               [--audio-start ISO8601] [--keep-audio] with what --live takes (--record-dir,
//               --archive, --share ...).

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <optional>

#include "app/live_command.h"
#include "app/share_command.h"
#include "texts/text_formats.h"

namespace qib2 {

struct AudioOptions {
  QCommandLineOption audio;
  QCommandLineOption audio_file;
  QCommandLineOption channel;
  QCommandLineOption modem;
  QCommandLineOption start;
  QCommandLineOption keep;
};

AudioOptions AddAudioOptions(QCommandLineParser& parser);

// With --audio or --audio-file: runs the reception and returns the exit code, 2 for options that do
// not fit together. Without them: nothing, or 2 when an audio-only option was given.
std::optional<int> RunAudioCommand(const QCommandLineParser& parser, const AudioOptions& options, const LiveOptions& live_options,
                                   const ShareOptions& share_options, const AlertOptions& alert_options,
                                   const TextFormats& formats);

}  // namespace qib2
