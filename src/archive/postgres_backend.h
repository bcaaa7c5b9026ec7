#pragma once
// The archive on a PostgreSQL server, all through Qt SQL: a hundred beacons a statement, since
// each statement is a round trip, and whole reads sorted and streamed by the server.

#include <memory>

namespace qib2 {

class ArchiveBackend;

std::unique_ptr<ArchiveBackend> NewPostgresBackend();

}  // namespace qib2
