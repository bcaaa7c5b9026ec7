#pragma once
// A small tmpfs of its own, for a disk that fills up or turns read-only under a test. Mounting
// needs root (or CAP_SYS_ADMIN); without it the mount is not available and the test says so.

#include <QString>
#include <QTemporaryDir>
#include <cstdint>

namespace qib2::test {

class ScratchMount {
 public:
  explicit ScratchMount(std::int64_t size_bytes);
  ~ScratchMount();
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool IsMounted() const { return mounted_; }
  // Why there is no mount, for GTEST_SKIP.
  const QString& Problem() const { return problem_; }
  QString Path(const QString& name) const;
  QString Root() const { return dir_.path(); }
  bool MakeReadOnly();

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
  QString problem_;
};

}  // namespace qib2::test
