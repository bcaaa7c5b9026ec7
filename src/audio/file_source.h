#pragma once
// An audio file as a sample source: read as fast as the modem takes it.

#include "audio/audio_file.h"
#include "audio/sample_source.h"

namespace qib2 {

class FileSource final : public SampleSource {
 public:
  // Opens the file; Error() says why when it cannot be read as audio.
  FileSource(const QString& path, AudioChannel channel);

  bool IsOpen() const { return open_; }
  const AudioFileInfo& Info() const { return file_.Info(); }
  int SampleRate() const override { return file_.Info().sample_rate; }
  bool Start(std::function<void()>) override { return open_; }
  void Stop() override {}
  std::int64_t Take(std::span<std::int16_t> out) override;
  QString Error() const override { return file_.Error(); }
  std::int64_t Length() const override { return file_.Info().frames; }

 private:
  AudioFile file_;
  bool open_ = false;
};

}  // namespace qib2
