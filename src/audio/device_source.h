#pragma once
// A sound card as a sample source: an ALSA capture device (default, plughw:1,0 ...) read as it
// brings samples, one channel of 16-bit samples at a fixed rate, without blocking the event loop.

#include <QSocketNotifier>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/sample_source.h"

struct _snd_pcm;

namespace qib2 {

inline constexpr int kDeviceSampleRate = 48000;

class DeviceSource final : public SampleSource {
 public:
  explicit DeviceSource(QString device, int sample_rate = kDeviceSampleRate);
  ~DeviceSource() override;
  DeviceSource(const DeviceSource&) = delete;
  DeviceSource& operator=(const DeviceSource&) = delete;

  int SampleRate() const override { return sample_rate_; }
  bool Start(std::function<void()> ready) override;
  void Stop() override;
  std::int64_t Take(std::span<std::int16_t> out) override;
  QString Error() const override { return error_; }
  // Samples the card brought that were lost because they were not read in time.
  std::int64_t Overruns() const { return overruns_; }

 private:
  void Watch(bool on);

  QString device_;
  int sample_rate_;
  int channels_ = 1;
  _snd_pcm* pcm_ = nullptr;
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
  std::vector<std::int16_t> frames_;
  std::function<void()> ready_;
  std::int64_t overruns_ = 0;
  QString error_;
};

}  // namespace qib2
