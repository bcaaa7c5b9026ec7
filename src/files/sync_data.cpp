#include "files/sync_data.h"

#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <unistd.h>
#endif

namespace qib2 {

QString SyncData([[maybe_unused]] QFileDevice& file) {
#ifdef __linux__
  if (::fdatasync(file.handle()) != 0 && (errno == EIO || errno == ENOSPC || errno == EDQUOT)) {
    return QString::fromLocal8Bit(std::strerror(errno));
  }
#endif
  return {};
}

}  // namespace qib2
