#pragma once
// The audio of a reception kept as FLAC (16-bit, one channel) beside its recording. Written
// through a temporary file renamed to its name when complete, so a failed pass leaves no half file.

#include <QSaveFile>
#include <QString>
#include <cstdint>
#include <span>

struct sf_private_tag;

namespace qib2 {

class AudioKeeper {
 public:
  AudioKeeper() = default;
  ~AudioKeeper();
  AudioKeeper(const AudioKeeper&) = delete;
  AudioKeeper& operator=(const AudioKeeper&) = delete;

  // False with Error() when the file cannot be made.
  bool Open(const QString& path, int sample_rate);
  void Add(std::span<const std::int16_t> samples);
  // Completes the file; false with Error() when any write failed (the file is then not made).
  bool Close();
  bool IsOpen() const { return sound_ != nullptr; }
  const QString& Path() const { return path_; }
  const QString& Error() const { return error_; }

 private:
  QSaveFile file_;
  sf_private_tag* sound_ = nullptr;
  QString path_;
  QString error_;
  bool failed_ = false;
};

}  // namespace qib2
