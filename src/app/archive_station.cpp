#include "app/archive_station.h"

#include "app/share_command.h"

namespace qib2 {

ArchiveStation ArchiveStationOf(const QCommandLineParser& parser) {
  if (parser.isSet(QStringLiteral("station"))) return {parser.value(QStringLiteral("station")), {}};
  // The import goes on without the saved callsign rather than stop over a settings file.
  const Parsed<ShareSettings> saved = SavedShareSettings();
  if (!saved.value) return {{}, QStringLiteral("the saved sharing settings: %1; no station is stored").arg(saved.error)};
  return {saved.value->callsign, {}};
}

}  // namespace qib2
