/*
 * Takes alerts from the command line to a running dispatcher. AddAlertOptions registers the
 * options, AlertsOf checks them after parsing and builds the setup, and AlertRun consumes that
 * setup. Finish then waits for the deliveries and reports what did not get through.
 */
#include "app/alert_command.h"

#include "app/limits_command.h"

namespace qib2 {
namespace {

// Returns the exit code, so that a caller can write the message and fill ParsedAlerts in one
// expression.
int BadArguments(std::ostream& err, const QString& text) {
  err << "qib2-decode: " << text.toStdString() << " (see --help)\n";
  return 2;
}

}  // namespace

AlertOptions AddAlertOptions(QCommandLineParser& parser) {
  AlertOptions options{
      QCommandLineOption(QStringLiteral("alert-webhook"),
                         QStringLiteral("With --live or --serve and --limits: POST a JSON alert to <URL> whenever a "
                                        "channel's reported state changes (see docs/alerts.md). May be repeated."),
                         QStringLiteral("URL")),
      QCommandLineOption(QStringLiteral("alert-command"),
                         QStringLiteral("With --live or --serve and --limits: run <CMD> (no shell) for every such "
                                        "change, the alert's fields in QIB2_ALERT_* environment variables. May be "
                                        "repeated."),
                         QStringLiteral("CMD")),
  };
  parser.addOptions({options.webhook, options.command});
  return options;
}

bool AlertsAsked(const QCommandLineParser& parser, const AlertOptions& options) {
  return parser.isSet(options.webhook) || parser.isSet(options.command);
}

// An empty setup has two meanings, told apart by exit_code: 0 when no alert was asked for, 2 on an
// error. The first error ends the check, and the limits file is read last, once the options
// themselves are accepted.
ParsedAlerts AlertsOf(const QCommandLineParser& parser, const AlertOptions& options, std::ostream& err) {
  const bool limits = parser.isSet(QStringLiteral("limits"));
  if (!AlertsAsked(parser, options)) {
    if (limits)
      return {std::nullopt,
              BadArguments(err, QStringLiteral("--limits with a reception goes with --alert-webhook or --alert-command"))};
    return {};
  }
  if (!limits) return {std::nullopt, BadArguments(err, QStringLiteral("--alert-webhook and --alert-command go with --limits"))};
  if (parser.isSet(QStringLiteral("limits-report"))) {
    return {std::nullopt, BadArguments(err, QStringLiteral("--limits-report does not go with a reception"))};
  }
  AlertSetup setup;
  int number = 0;
  for (const QString& text : parser.values(options.webhook)) {
    ParsedWebhook hook = ParseWebhook(text, ++number);
    if (!hook.target) return {std::nullopt, BadArguments(err, hook.error)};
    setup.delivery.webhooks.push_back(std::move(*hook.target));
  }
  // Commands are numbered from 1 again, apart from the webhooks, as their messages name the option
  // too.
  number = 0;
  for (const QString& text : parser.values(options.command)) {
    ParsedCommand command = ParseAlertCommand(text, ++number);
    if (!command.target) return {std::nullopt, BadArguments(err, command.error)};
    setup.delivery.commands.push_back(std::move(*command.target));
  }
  std::optional<LimitsTable> table = ReadLimitsFile(parser.value(QStringLiteral("limits")), err);
  if (!table) return {std::nullopt, 2};
  setup.limits = std::move(*table);
  return {std::move(setup), 0};
}

// Members are initialized in the order the class declares them: the targets must be counted before
// the delivery is moved away, and the dispatcher must exist before the sink refers to it.
// Destruction runs the other way, so the sink goes first.
AlertRun::AlertRun(AlertSetup setup, AlertOrigin origin)
    : targets_(static_cast<std::int64_t>(setup.delivery.webhooks.size() + setup.delivery.commands.size())),
      dispatcher_(std::move(setup.delivery)),
      sink_(std::move(setup.limits), std::move(origin), dispatcher_) {}

AlertRun::~AlertRun() = default;

void AlertRun::Finish(std::chrono::milliseconds limit, std::ostream& err) {
  // Comes before Counts, so that the numbers include what was delivered during the wait. The
  // result is not needed, as the counts tell what is left.
  dispatcher_.Finish(limit);
  const AlertCounts counts = dispatcher_.Counts();
  // `posted` counts alerts but the others count per target: 3 alerts to 2 targets make 6
  // deliveries, and with 4 delivered and 1 given up, 1 is still waiting.
  const std::int64_t waiting = counts.posted * targets_ - counts.delivered - counts.given_up - counts.dropped;
  // Says nothing when no delivery is missing.
  if (waiting + counts.given_up + counts.dropped == 0) return;
  err << "qib2-decode: alerts: " << counts.delivered << " delivered, " << counts.given_up << " given up, " << counts.dropped
      << " dropped from a full queue, " << waiting << " still waiting at the end\n"
      << std::flush;
}

}  // namespace qib2
