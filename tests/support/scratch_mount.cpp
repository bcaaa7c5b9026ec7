#include "support/scratch_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qib2::test {

ScratchMount::ScratchMount(std::int64_t size_bytes) {
  if (!dir_.isValid()) {
    problem_ = QStringLiteral("no temporary folder");
    return;
  }
  const std::string options = "size=" + std::to_string(size_bytes) + ",mode=0755";
  if (mount("qib2-test", dir_.path().toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    problem_ = QStringLiteral("mounting a tmpfs is not permitted here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }
  mounted_ = true;
}

ScratchMount::~ScratchMount() {
  // Detached, so that an open file left by a failing test cannot keep the mount alive.
  if (mounted_) umount2(dir_.path().toLocal8Bit().constData(), MNT_DETACH);
}

QString ScratchMount::Path(const QString& name) const { return dir_.filePath(name); }

bool ScratchMount::MakeReadOnly() {
  return mounted_ && mount(nullptr, dir_.path().toLocal8Bit().constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                           nullptr) == 0;
}

}  // namespace qib2::test
