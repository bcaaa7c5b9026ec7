// qib2-decode: the window's load and export without a window.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <iostream>

#include "app/alert_command.h"
#include "app/archive_command.h"
#include "app/audio_command.h"
#include "app/batch.h"
#include "app/limits_command.h"
#include "app/live_command.h"
#include "app/serve_command.h"
#include "app/share_command.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("qib2-decode"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QIB2_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Decodes QIB-2 beacons from KISS capture files and writes <capture base name>.csv beside each "
                     "capture, exactly as the window's File > Open does. Texts follow the locale of the environment "
                     "(LC_ALL, LC_TIME, LC_NUMERIC, LANG)."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption tlm_option(
      QStringLiteral("tlm"), QStringLiteral("Also write the TLM report of beacon <N> (counting from 1)."), QStringLiteral("N"));
  parser.addOption(tlm_option);
  const QCommandLineOption summary_option(
      QStringLiteral("summary"),
      QStringLiteral("After each capture's line, print what its load found: beacons, frames of other stations, "
                     "command-9 frames, frames too short for a beacon, bytes outside any frame."));
  parser.addOption(summary_option);
  const qib2::LiveOptions live_options = qib2::AddLiveOptions(parser);
  const qib2::AudioOptions audio_options = qib2::AddAudioOptions(parser);
  const qib2::ArchiveOptions archive_options = qib2::AddArchiveOptions(parser);
  const qib2::LimitsOptions limits_options = qib2::AddLimitsOptions(parser);
  const qib2::ShareOptions share_options = qib2::AddShareOptions(parser);
  const qib2::ServeOptions serve_options = qib2::AddServeOptions(parser);
  const qib2::AlertOptions alert_options = qib2::AddAlertOptions(parser);
  parser.addPositionalArgument(QStringLiteral("CAPTURE"), QStringLiteral("Capture files to decode."),
                               QStringLiteral("CAPTURE..."));
  // Bad arguments end with 2, as every other misuse of the command does; process() would end with 1.
  if (!parser.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "qib2-decode: %s (see --help)\n", qPrintable(parser.errorText()));
    return 2;
  }
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
  if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
  const qib2::TextFormats formats(QLocale::system());
  // The server takes --archive and --norad too: it goes before the commands that would claim them.
  if (const std::optional<int> code =
          qib2::RunServeCommand(parser, serve_options, archive_options, share_options, alert_options, std::cout, std::cerr)) {
    return *code;
  }
  if (const std::optional<int> code =
          qib2::RunArchiveLimits(parser, limits_options, archive_options, formats, std::cout, std::cerr)) {
    return *code;
  }
  if (const std::optional<int> code =
          qib2::RunAudioCommand(parser, audio_options, live_options, share_options, alert_options, formats)) {
    return *code;
  }
  if (const std::optional<int> code = qib2::RunShareCommand(parser, share_options, std::cout, std::cerr)) return *code;
  if (const std::optional<int> code = qib2::RunLiveCommand(parser, live_options, share_options, alert_options, formats))
    return *code;
  if (const std::optional<int> code = qib2::RunArchiveCommand(parser, archive_options, formats, std::cout, std::cerr)) {
    return *code;
  }

  if (qib2::AlertsAsked(parser, alert_options)) {
    std::fputs("qib2-decode: --alert-webhook and --alert-command go with --live or --serve (see --help)\n", stderr);
    return 2;
  }

  qib2::BatchRequest request;
  request.captures = parser.positionalArguments();
  request.summary = parser.isSet(summary_option);
  if (request.captures.isEmpty()) {
    std::fputs("qib2-decode: no capture file given (see --help)\n", stderr);
    return 2;
  }
  if (parser.isSet(tlm_option)) {
    bool ok = false;
    const qlonglong n = parser.value(tlm_option).toLongLong(&ok);
    if (!ok || n < 1) {
      std::fputs("qib2-decode: --tlm takes a beacon number from 1 up\n", stderr);
      return 2;
    }
    request.tlm_beacon = n;
  }

  if (parser.isSet(limits_options.limits)) {
    return qib2::RunBatchWithLimits(request, parser.value(limits_options.limits), parser.value(limits_options.report), formats,
                                    std::cout, std::cerr);
  }
  return qib2::RunBatch(request, formats, std::cout, std::cerr);
}
