#include "app/live_command.h"

#include <QFileInfo>
#include <cstdio>
#include <iostream>

#include "app/archive_station.h"
#include "app/live_batch.h"
#include "app/termination_signals.h"
#include "archive/reception_archive.h"

namespace qib2 {
namespace {

int BadArguments(const QString& text) {
  std::fprintf(stderr, "qib2-decode: %s (see --help)\n", text.toLocal8Bit().constData());
  return 2;
}

// The station that hears the beacons: the one that shares them, else the one --archive stores.
AlertOrigin AlertOriginOf(const QCommandLineParser& parser, const std::optional<ShareSettings>& share) {
  if (share) return {share->callsign, share->norad_id};
  return {ArchiveStationOf(parser).station, std::nullopt};
}

}  // namespace

LiveOptions AddLiveOptions(QCommandLineParser& parser) {
  LiveOptions options{
      QCommandLineOption(QStringLiteral("live"),
                         QStringLiteral("Receive from a TNC as it goes: HOST:PORT of its KISS TCP port (8001 by "
                                        "convention), or the path of a serial device such as /dev/ttyUSB0. Every byte "
                                        "is recorded to QIB2_<UTC yyyyMMdd-HHmmss>.kss and every beacon written to the "
                                        "CSV beside it as it arrives. Runs until SIGINT, SIGTERM or SIGHUP."),
                         QStringLiteral("TNC")),
      QCommandLineOption(QStringLiteral("record-dir"),
                         QStringLiteral("With --live: the folder of the recording and its CSV (default: the "
                                        "current folder)."),
                         QStringLiteral("DIR")),
      QCommandLineOption(QStringLiteral("once"),
                         QStringLiteral("With --live: end when the TNC closes the connection instead of connecting "
                                        "again after 1, 2, 4 ... up to 30 s.")),
      QCommandLineOption(QStringLiteral("baud"),
                         QStringLiteral("With --live DEVICE: the serial line's baud rate (default 9600; 8N1)."),
                         QStringLiteral("N")),
  };
  parser.addOption(options.live);
  parser.addOption(options.record_dir);
  parser.addOption(options.once);
  parser.addOption(options.baud);
  return options;
}

std::optional<int> RunLiveCommand(const QCommandLineParser& parser, const LiveOptions& options, const ShareOptions& share_options,
                                  const AlertOptions& alert_options, const TextFormats& formats) {
  if (!parser.isSet(options.live)) {
    for (const QCommandLineOption* option : {&options.record_dir, &options.once, &options.baud}) {
      if (parser.isSet(*option)) return BadArguments(QStringLiteral("--%1 goes with --live").arg(option->names().front()));
    }
    return std::nullopt;
  }
  if (!parser.positionalArguments().isEmpty() || parser.isSet(QStringLiteral("tlm")) || parser.isSet(QStringLiteral("summary"))) {
    return BadArguments(QStringLiteral("--live takes no capture files, --tlm or --summary"));
  }

  std::int32_t baud = kDefaultBaud;
  if (parser.isSet(options.baud)) {
    bool ok = false;
    baud = parser.value(options.baud).toInt(&ok);
    if (!ok || baud <= 0) return BadArguments(QStringLiteral("--baud takes a positive number"));
  }
  const ParsedTncAddress parsed = ParseTncAddress(parser.value(options.live), baud);
  if (!parsed.address) return BadArguments(QStringLiteral("--live %1: %2").arg(parser.value(options.live), parsed.error));
  if (parser.isSet(options.baud) && !parsed.address->IsSerial()) {
    return BadArguments(QStringLiteral("--baud goes with a serial device, not with HOST:PORT"));
  }

  ParsedAlerts alerts = AlertsOf(parser, alert_options, std::cerr);
  if (alerts.exit_code != 0) return alerts.exit_code;

  LiveRequest request;
  request.tnc = *parsed.address;
  request.once = parser.isSet(options.once);
  if (parser.isSet(options.record_dir)) request.record_dir = parser.value(options.record_dir);

  return RunReception(parser, std::move(request), share_options, std::move(alerts), formats,
                      QStringLiteral("live ") + parser.value(options.live));
}

int RunReception(const QCommandLineParser& parser, LiveRequest request, const ShareOptions& share_options, ParsedAlerts alerts,
                 const TextFormats& formats, const QString& capture, const std::function<void(LiveBatch*)>& started) {
  // With --share every beacon is queued as it arrives and sent while the reception goes on.
  QString share_queue_path;
  std::optional<ShareSettings> share_settings;
  if (parser.isSet(share_options.share)) {
    const Parsed<ShareSettings> saved = SavedShareSettings();
    if (!saved.value) {
      std::fprintf(stderr, "qib2-decode: %s\n", saved.error.toLocal8Bit().constData());
      return 1;
    }
    const Parsed<ShareSettings> settings = ShareSettingsOf(parser, share_options, *saved.value);
    if (!settings.value) return BadArguments(settings.error);
    QString error;
    share_queue_path = ShareQueue::DefaultPath(error);
    if (share_queue_path.isEmpty()) {
      std::fprintf(stderr, "qib2-decode: %s\n", error.toLocal8Bit().constData());
      return 1;
    }
    share_settings = settings.value;
  }

  // The signals are blocked before the reception can start a thread (a host name lookup does).
  LiveBatch* running = nullptr;
  const TerminationSignals termination([&running] {
    if (running) running->Stop();
  });
  // Opened after the signals are blocked: it runs on a thread of its own.
  std::unique_ptr<ShareFeed> share;
  if (share_settings) {
    ShareFeed::Opened opened = ShareFeed::Open(share_queue_path, *share_settings);
    if (!opened.feed) {
      std::fprintf(stderr, "qib2-decode: %s\n", opened.error.toLocal8Bit().constData());
      return 1;
    }
    share = std::move(opened.feed);
    request.share = share.get();
  }

  // With --archive every beacon is stored as it arrives, first heard in a captures row of its own.
  std::unique_ptr<ReceptionArchive> archive;
  if (parser.isSet(QStringLiteral("archive"))) {
    const ParsedArchiveLocation location = ParseArchiveLocation(parser.value(QStringLiteral("archive")));
    if (!location.location) return BadArguments(QStringLiteral("--archive: %1").arg(location.error));
    const ArchiveStation station = ArchiveStationOf(parser);
    if (!station.warning.isEmpty()) std::fprintf(stderr, "qib2-decode: %s\n", station.warning.toLocal8Bit().constData());
    ReceptionArchive::Opened opened = ReceptionArchive::Open(*location.location, capture, station.station);
    if (!opened.archive) {
      std::fprintf(stderr, "qib2-decode: %s\n", opened.error.toLocal8Bit().constData());
      return 1;
    }
    archive = std::move(opened.archive);
    request.archive = archive.get();
  } else if (parser.isSet(QStringLiteral("station"))) {
    return BadArguments(QStringLiteral("--station goes with --archive"));
  }

  // Started after the signals are blocked: it sends on a thread of its own.
  std::unique_ptr<AlertRun> alert_run;
  if (alerts.setup) {
    alert_run = std::make_unique<AlertRun>(std::move(*alerts.setup), AlertOriginOf(parser, share_settings));
    request.sinks.push_back(&alert_run->Sink());
  }

  LiveBatch batch(request, formats, std::cout, std::cerr);
  running = &batch;
  if (started) started(&batch);
  const int code = batch.Run();
  if (alert_run) alert_run->Finish(kAlertGrace, std::cerr);
  running = nullptr;
  if (started) started(nullptr);
  return code;
}

}  // namespace qib2
