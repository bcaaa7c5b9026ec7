#pragma once
// The command-line side of live reception: qib2-decode --live HOST:PORT [--record-dir DIR] [--once]
// and qib2-decode --live DEVICE [--baud N], each with --share [--callsign ... --server ...] to share
// every beacon as it arrives, and with --limits FILE --alert-webhook URL to alert on limits.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <functional>
#include <optional>

#include "app/alert_command.h"
#include "app/share_command.h"
#include "texts/text_formats.h"

namespace qib2 {

class LiveBatch;

struct LiveOptions {
  QCommandLineOption live;
  QCommandLineOption record_dir;
  QCommandLineOption once;
  QCommandLineOption baud;
};

LiveOptions AddLiveOptions(QCommandLineParser& parser);

// With --live: runs the reception until it ends (SIGINT, SIGTERM and SIGHUP end it cleanly) and returns
// the exit code, 2 for options that do not fit together. Without --live: nothing, or 2 when a
// live-only option was given.
std::optional<int> RunLiveCommand(const QCommandLineParser& parser, const LiveOptions& options, const ShareOptions& share_options,
                                  const AlertOptions& alert_options, const TextFormats& formats);

struct LiveRequest;

// Runs a reception of `request` with what the options add to it (--share, --archive, --station, the alerts),
// `capture` naming it in the archive; returns the exit code. `started` gets the reception before
// it runs, and null after.
int RunReception(const QCommandLineParser& parser, LiveRequest request, const ShareOptions& share_options, ParsedAlerts alerts,
                 const TextFormats& formats, const QString& capture, const std::function<void(LiveBatch*)>& started = {});

}  // namespace qib2
