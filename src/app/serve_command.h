#pragma once
// The collection server on the command line:
//   qib2-decode --serve [HOST:]PORT --archive ARCHIVE --norad N [--tls-cert FILE --tls-key FILE]
//               [--tokens FILE] [--viewer-tokens FILE] [--limit NAME=VALUE ...]
//               [--limits FILE [--alert-webhook URL ...]]
// It runs until SIGTERM, SIGINT or SIGHUP, then answers the requests it has, commits the last
// batch, prints its counts and ends with 0. GET / is the team's dashboard of the same archive,
// its values coloured by --limits.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <optional>
#include <ostream>

#include "app/alert_command.h"
#include "app/archive_command.h"
#include "app/share_command.h"

namespace qib2 {

struct ServeOptions {
  QCommandLineOption serve;
  QCommandLineOption tls_cert;
  QCommandLineOption tls_key;
  QCommandLineOption tokens;
  QCommandLineOption limit;
  QCommandLineOption viewer_tokens;
};

ServeOptions AddServeOptions(QCommandLineParser& parser);

// With --serve: serves until a termination signal and returns the exit code (2 for options that
// do not fit, 1 when the archive, a file or the address cannot be used). Without: nothing, or 2
// when a serve-only option was given.
std::optional<int> RunServeCommand(const QCommandLineParser& parser, const ServeOptions& options,
                                   const ArchiveOptions& archive_options, const ShareOptions& share_options,
                                   const AlertOptions& alert_options, std::ostream& out, std::ostream& err);

}  // namespace qib2
