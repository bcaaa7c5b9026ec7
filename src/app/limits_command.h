#pragma once
// The limits check on the command line:
//   qib2-decode --limits FILE [--limits-report OUT.csv] [--tlm N] [--summary] CAPTURE...
//   qib2-decode --archive ARCHIVE --limits FILE [--limits-report OUT.csv] [--from T] [--to T]
// Prints every channel that left its limits; exits with 3 when a red limit was crossed and
// nothing failed (a failure's 1 and a misuse's 2 outrank it).

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <optional>
#include <ostream>

#include "app/archive_command.h"
#include "app/batch.h"
#include "beacon/limits.h"
#include "texts/text_formats.h"

namespace qib2 {

inline constexpr int kExitRedLimit = 3;

struct LimitsOptions {
  QCommandLineOption limits;
  QCommandLineOption report;
};

LimitsOptions AddLimitsOptions(QCommandLineParser& parser);

// The limits file at `path`, or nothing after saying why on `err`.
std::optional<LimitsTable> ReadLimitsFile(const QString& path, std::ostream& err);

// Options that do not fit together give 2; --limits with --archive checks the archive and gives
// its exit code. Otherwise nothing: the captures are checked by RunBatchWithLimits.
std::optional<int> RunArchiveLimits(const QCommandLineParser& parser, const LimitsOptions& options,
                                    const ArchiveOptions& archive_options, const TextFormats& formats, std::ostream& out,
                                    std::ostream& err);

// The batch command on `request`'s captures with every beacon checked against the limits file.
int RunBatchWithLimits(BatchRequest request, const QString& limits_path, const QString& report_path, const TextFormats& formats,
                       std::ostream& out, std::ostream& err);

}  // namespace qib2
