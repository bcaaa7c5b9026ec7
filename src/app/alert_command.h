#pragma once
// Alerts on the command line, for any reception that checks beacons as they arrive (--live,
// --serve):
//   --limits FILE --alert-webhook URL [--alert-webhook URL ...] [--alert-command CMD ...]
// The setup is read once the options are checked; an AlertRun then owns the dispatcher's thread
// and the sink that feeds it, and says at its end what it could not deliver.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>

#include "alert/alert_dispatcher.h"
#include "alert/alert_sink.h"
#include "beacon/limits.h"

namespace qib2 {

struct AlertOptions {
  QCommandLineOption webhook;
  QCommandLineOption command;
};

AlertOptions AddAlertOptions(QCommandLineParser& parser);

bool AlertsAsked(const QCommandLineParser& parser, const AlertOptions& options);

struct AlertSetup {
  LimitsTable limits;
  AlertDelivery delivery;
};

struct ParsedAlerts {
  std::optional<AlertSetup> setup;  // none when no alert was asked for, or on an error
  int exit_code = 0;                // 2 for options that do not fit, said on `err`
};

// For a reception: the alert options with --limits FILE, read and checked.
ParsedAlerts AlertsOf(const QCommandLineParser& parser, const AlertOptions& options, std::ostream& err);

class AlertRun {
 public:
  // Starts the dispatcher's thread: make it after the termination signals are blocked.
  AlertRun(AlertSetup setup, AlertOrigin origin);
  ~AlertRun();

  AlertSink& Sink() { return sink_; }
  // Waits up to `limit` for what is still being sent and says on `err` what was not.
  void Finish(std::chrono::milliseconds limit, std::ostream& err);

 private:
  std::int64_t targets_;
  AlertDispatcher dispatcher_;
  AlertSink sink_;
};

// How long a reception's end waits for the alerts still going out.
inline constexpr std::chrono::seconds kAlertGrace{5};

}  // namespace qib2
