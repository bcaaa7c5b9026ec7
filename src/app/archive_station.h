#pragma once
// The station stored with every reception the command puts into an archive: --station when given,
// else the callsign saved with the sharing settings, else none.

#include <QCommandLineParser>
#include <QString>

namespace qib2 {

struct ArchiveStation {
  QString station;  // empty: no station
  QString warning;  // the saved settings could not be read: said, and no station is stored
};

ArchiveStation ArchiveStationOf(const QCommandLineParser& parser);

}  // namespace qib2
