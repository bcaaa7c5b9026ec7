#pragma once
// Forwarding beacons on the command line:
//   qib2-decode --share --callsign CALL (--location LAT,LON | --locator LOC) --norad N
//               --server URL|satnogs [--server ...] (CAPTURE... | --archive ARCHIVE)
//   qib2-decode --share-status
// --share queues every beacon of the captures that has a reception time, makes one pass over the
// queue and says what is left; beacons without a reception time are counted and named, never
// given the current time. The queue lives in the user's data folder; what no option gives comes
// from the settings the window saved.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <optional>
#include <ostream>

#include "share/share_queue.h"
#include "share/share_sender.h"
#include "share/share_settings.h"
#include "share/share_sink.h"

namespace qib2 {

struct ShareOptions {
  QCommandLineOption share;
  QCommandLineOption status;
  QCommandLineOption callsign;
  QCommandLineOption location;
  QCommandLineOption locator;
  QCommandLineOption norad;
  QCommandLineOption server;
};

ShareOptions AddShareOptions(QCommandLineParser& parser);

// The settings the window saved (the defaults when it saved none), or why they cannot be read.
Parsed<ShareSettings> SavedShareSettings();
// The settings to share with: `saved`, each replaced by the option that gives it; the options'
// servers replace the saved list but keep a saved server's token, which never goes on a command
// line. Nothing missing, or no value and why.
Parsed<ShareSettings> ShareSettingsOf(const QCommandLineParser& parser, const ShareOptions& options, ShareSettings saved);

// The queue in the user's data folder, or nullptr after saying why on `err`.
std::unique_ptr<ShareQueue> OpenShareQueue(std::ostream& err);
// "NAME: share: N queued, ..." for the beacons `sink` took from the capture or recording NAME.
void PrintQueued(const QString& name, const ShareSink& sink, std::ostream& out);
// What was sent, each server's last answer and what the queue holds now.
void PrintShareResult(const ShareStatus& result, std::ostream& out);

// With --share or --share-status: does it and returns the exit code (2 for a misuse, 1 when a
// capture or the queue failed or a server refused a beacon). Without: nothing, or 2 when a
// share-only option was given. --share with --live is the live reception's: nothing.
std::optional<int> RunShareCommand(const QCommandLineParser& parser, const ShareOptions& options, std::ostream& out,
                                   std::ostream& err);

}  // namespace qib2
