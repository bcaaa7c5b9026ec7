#include "support/pty_pair.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace qib2::livetest {

PtyPair::PtyPair() {
  // Raw from the start: no byte written before the reception opens the slave is taken as a line
  // edit or echoed back.
  termios raw{};
  cfmakeraw(&raw);
  char name[128] = {};
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  device_ = QString::fromLocal8Bit(name);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() { CloseMaster(); }

std::size_t PtyPair::Write(std::span<const std::uint8_t> bytes) {
  if (master_ < 0) return 0;
  const ssize_t written = write(master_, bytes.data(), bytes.size());
  return written < 0 ? 0 : static_cast<std::size_t>(written);
}

void PtyPair::CloseMaster() {
  if (master_ < 0) return;
  close(master_);
  // With both ends closed the device path goes away, as a pulled adapter's does.
  close(slave_);
  master_ = slave_ = -1;
}

}  // namespace qib2::livetest
