/*
 * Makes a raw pseudo-terminal and reads its master side as a sequential device. Make opens both
 * sides and sets a notifier on the master that runs the caller's callback; readData then takes
 * bytes straight from the descriptor and counts frames as they pass. close undoes all of this and
 * is also the way out of a failed Make.
 */
#include "audio/kiss_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qib2 {

KissTerminal::~KissTerminal() { close(); }

bool KissTerminal::Make(std::function<void()> readable, QString& error) {
  close();
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    // The text is built before close(), whose own calls could overwrite errno.
    error = QStringLiteral("cannot make a pseudo-terminal for Dire Wolf's frames: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
    close();
    return false;
  }
  char name[128] = {};
  if (ptsname_r(master_, name, sizeof(name)) != 0) {
    error = QStringLiteral("cannot name the pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    close();
    return false;
  }
  terminal_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (terminal_ < 0 || tcgetattr(terminal_, &raw) != 0) {
    error = QStringLiteral("cannot open %1: %2").arg(QString::fromLocal8Bit(name), QString::fromLocal8Bit(std::strerror(errno)));
    close();
    return false;
  }
  // KISS is binary: no echo, no line editing, no translation of line ends on either side.
  cfmakeraw(&raw);
  tcsetattr(terminal_, TCSANOW, &raw);
  if (tcgetattr(master_, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(master_, TCSANOW, &raw);
  }
  path_ = QString::fromLocal8Bit(name);
  notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [readable = std::move(readable)] { readable(); });
  // Unbuffered, so a frame is counted only when the reader takes its bytes, not when Qt reads
  // ahead.
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  return true;
}

void KissTerminal::close() {
  // The notifier goes before the descriptor it watches is closed.
  notifier_.reset();
  if (master_ >= 0) ::close(master_);
  if (terminal_ >= 0) ::close(terminal_);
  master_ = terminal_ = -1;
  if (isOpen()) QIODevice::close();
}

qint64 KissTerminal::readData(char* data, qint64 max_size) {
  if (master_ < 0) return -1;
  for (;;) {
    const ssize_t got = ::read(master_, data, static_cast<std::size_t>(max_size));
    if (got >= 0) {
      // C0 00 41 C0 counts one frame: the first C0 finds in_frame_ false, 00 sets it, the last C0
      // counts. Repeated C0 bytes add nothing. The flag is a member, so a frame split over two
      // reads still counts once.
      for (ssize_t i = 0; i < got; ++i) {
        const bool fend = static_cast<unsigned char>(data[i]) == 0xC0;
        if (fend && in_frame_) ++frames_read_;
        in_frame_ = !fend;
      }
      return got;
    }
    if (errno == EINTR) continue;
    // Nothing waits now. (EIO would mean no terminal side is open; this side keeps one.)
    return 0;
  }
}

}  // namespace qib2
