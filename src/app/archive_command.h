#pragma once
// The command-line side of the archive:
//   qib2-decode --archive ARCHIVE [--station NAME] [--summary] CAPTURE...
//   qib2-decode --archive ARCHIVE --export-csv OUT [--from T] [--to T]
// ARCHIVE is a SQLite file or postgresql://user@host:port/dbname.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <optional>
#include <ostream>

#include "texts/text_formats.h"

namespace qib2 {

struct ArchiveOptions {
  QCommandLineOption archive;
  QCommandLineOption export_csv;
  QCommandLineOption from;
  QCommandLineOption to;
  QCommandLineOption station;
};

ArchiveOptions AddArchiveOptions(QCommandLineParser& parser);

// With --archive (and without --live): imports or exports and returns the exit code, 2 for
// options that do not fit together. Otherwise nothing, or 2 when an archive-only option was given.
std::optional<int> RunArchiveCommand(const QCommandLineParser& parser, const ArchiveOptions& options, const TextFormats& formats,
                                     std::ostream& out, std::ostream& err);

}  // namespace qib2
