#pragma once
// A pseudo-terminal pair standing in for a serial TNC: the reception opens the slave side by its
// device path, the test writes the TNC's bytes into the master side, and closing the master makes
// the device disappear as a pulled USB adapter does.

#include <QString>
#include <cstddef>
#include <span>

namespace qib2::livetest {

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool IsOpen() const { return master_ >= 0; }
  // The slave's device path, such as /dev/pts/3.
  const QString& Device() const { return device_; }
  // Writes what the terminal takes now without blocking; returns how many bytes that was.
  std::size_t Write(std::span<const std::uint8_t> bytes);
  void CloseMaster();

 private:
  int master_ = -1;
  // Held open so that the terminal stays in place until the master closes; the reception opens
  // the slave again by its path.
  int slave_ = -1;
  QString device_;
};

}  // namespace qib2::livetest
