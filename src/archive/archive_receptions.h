#pragma once
// Who heard a beacon, when, and where the archive has it from: every reception of it, read back.

#include <QString>
#include <optional>
#include <vector>

#include "archive/archive.h"
#include "beacon/beacon_frame.h"
#include "frames/kiss_timestamp.h"

namespace qib2 {

// Where a station stood, in degrees: north and east positive.
struct ReceptionLocation {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const ReceptionLocation&) const = default;
};

struct BeaconReception {
  std::optional<ReceptionTime> received;      // none where no timestamp frame said
  QString station;                            // empty where none was given
  QString source;                             // the capture's path, or the live reception's name
  std::optional<ReceptionLocation> location;  // only where the station reported it
};

struct BeaconReceptions {
  // Earliest first, those of unknown time last in the order stored; none for a beacon the
  // archive does not hold.
  std::vector<BeaconReception> receptions;
  QString error;  // why they could not be read
};

// An archive not yet brought up to date (one opened only to read) gives what it knows: the
// capture that first brought the beacon.
BeaconReceptions ReadReceptions(Archive& archive, const BeaconFrame& frame);

}  // namespace qib2
