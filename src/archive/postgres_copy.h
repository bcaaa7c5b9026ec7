#pragma once
// Batches of beacons into PostgreSQL through COPY: the rows of a batch go to the server in one
// stream into a staging table of the connection's own, and two statements take them from there
// into the beacons and the receptions, skipping what the archive holds. A statement of a hundred
// rows was a round trip each, with every value through a QVariant and the driver's copies.

#include <QSqlDatabase>
#include <memory>

namespace qib2 {

class Archive;
class BeaconInsert;

// A COPY insert on `archive`'s connection, or null and `error`.
std::unique_ptr<BeaconInsert> NewPostgresCopyInsert(Archive& archive, QString& error);

}  // namespace qib2
