#pragma once
// Forwarding beacons on the command line:
//   qib2-decode --share --callsign CALL (--location LAT,LON | --locator LOC) --norad N
//               --server URL|satnogs [--server ...] CAPTURE...
//   qib2-decode --share-status
// --share queues every beacon of the captures that has a reception time, makes one pass over the
// queue and says what is left; beacons without a reception time are counted and named, never
// given the current time. The queue lives in the user's data folder.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <optional>
#include <ostream>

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

// With --share or --share-status: does it and returns the exit code (2 for a misuse, 1 when a
// capture or the queue failed or a server refused a beacon). Without: nothing, or 2 when a
// share-only option was given.
std::optional<int> RunShareCommand(const QCommandLineParser& parser, const ShareOptions& options, std::ostream& out,
                                   std::ostream& err);

}  // namespace qib2
