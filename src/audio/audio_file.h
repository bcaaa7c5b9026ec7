#pragma once
// An audio file read as the samples a software modem takes: 16-bit signed integers of one channel
// (the left one of a stereo file, or the right one when asked), whatever the file holds (WAV or
// FLAC, 16 or 24 bits or floating point, any sample rate). libsndfile reads and converts it.

#include <QString>
#include <cstdint>
#include <memory>
#include <span>

namespace qib2 {

enum class AudioChannel : std::uint8_t { kLeft, kRight };

struct AudioFileInfo {
  int sample_rate = 0;
  int channels = 0;
  std::int64_t frames = 0;  // samples of one channel
  QString format;           // "WAV, 16-bit" and so on, for messages
};

class AudioFile {
 public:
  AudioFile();
  ~AudioFile();
  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;

  // False with Error() when the file cannot be read, is no audio, or has no right channel.
  bool Open(const QString& path, AudioChannel channel);
  const AudioFileInfo& Info() const { return info_; }
  // Fills `out` with the next samples of the channel; returns how many, 0 at the end and -1 on a
  // read error (Error() says which).
  std::int64_t Read(std::span<std::int16_t> out);
  const QString& Error() const { return error_; }

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  AudioFileInfo info_;
  int channel_ = 0;
  QString error_;
};

}  // namespace qib2
