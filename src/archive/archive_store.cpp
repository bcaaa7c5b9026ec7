#include "archive/archive_store.h"

#include "archive/archive_backend.h"

namespace qib2 {

ArchiveRead ReadArchiveIntoStore(Archive& archive, BeaconStore& store, const std::function<bool(std::int64_t)>& keep_going) {
  return archive.Backend().ReadAll(archive, store, keep_going);
}

}  // namespace qib2
