#include "audio/device_source.h"

#include <alsa/asoundlib.h>
#include <poll.h>

namespace qib2 {
namespace {

// How much the card may hold before it is read: far more than the event loop ever keeps it waiting.
constexpr unsigned kLatencyUs = 500000;

QString OpenProblem(const QString& device, int error) {
  switch (-error) {
    case EBUSY: return QStringLiteral("the sound device %1 is busy: another program is using it").arg(device);
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EINVAL: return QStringLiteral("no such sound device: %1 (arecord -L lists the capture devices)").arg(device);
    case EACCES:
    case EPERM: return QStringLiteral("the sound device %1 may not be opened: permission denied (the audio group?)").arg(device);
    default:
      return QStringLiteral("cannot open the sound device %1: %2").arg(device, QString::fromLocal8Bit(snd_strerror(error)));
  }
}

// ALSA prints its own reasons to stderr; the source says them once, in its own words.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

DeviceSource::DeviceSource(QString device, int sample_rate) : device_(std::move(device)), sample_rate_(sample_rate) {}

DeviceSource::~DeviceSource() { Stop(); }

bool DeviceSource::Start(std::function<void()> ready) {
  Stop();
  ready_ = std::move(ready);
  error_.clear();
  snd_lib_error_set_handler(QuietAlsa);
  int result = snd_pcm_open(&pcm_, device_.toLocal8Bit().constData(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (result < 0) {
    pcm_ = nullptr;
    error_ = OpenProblem(device_, result);
    return false;
  }
  // One channel where the device gives it, else the left one of two (a card's own hw device).
  for (const int channels : {1, 2}) {
    result = snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(channels),
                                static_cast<unsigned>(sample_rate_), 1, kLatencyUs);
    channels_ = channels;
    if (result == 0) break;
  }
  if (result < 0) {
    error_ = QStringLiteral("the sound device %1 cannot record 16-bit audio at %2 Hz: %3")
                 .arg(device_)
                 .arg(sample_rate_)
                 .arg(QString::fromLocal8Bit(snd_strerror(result)));
    Stop();
    return false;
  }
  const int count = snd_pcm_poll_descriptors_count(pcm_);
  std::vector<pollfd> fds(static_cast<std::size_t>(std::max(count, 0)));
  snd_pcm_poll_descriptors(pcm_, fds.data(), static_cast<unsigned>(fds.size()));
  for (const pollfd& fd : fds) {
    const QSocketNotifier::Type type = (fd.events & POLLOUT) != 0 ? QSocketNotifier::Write : QSocketNotifier::Read;
    auto notifier = std::make_unique<QSocketNotifier>(fd.fd, type);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
      // Wakes the reader once; Take watches again when it has emptied the card.
      Watch(false);
      if (ready_) ready_();
    });
    notifiers_.push_back(std::move(notifier));
  }
  result = snd_pcm_start(pcm_);
  if (result < 0) {
    error_ = QStringLiteral("cannot start recording from %1: %2").arg(device_, QString::fromLocal8Bit(snd_strerror(result)));
    Stop();
    return false;
  }
  return true;
}

void DeviceSource::Watch(bool on) {
  for (const std::unique_ptr<QSocketNotifier>& notifier : notifiers_) notifier->setEnabled(on);
}

void DeviceSource::Stop() {
  notifiers_.clear();
  if (pcm_ != nullptr) snd_pcm_close(pcm_);
  pcm_ = nullptr;
}

std::int64_t DeviceSource::Take(std::span<std::int16_t> out) {
  if (pcm_ == nullptr) return -1;
  frames_.resize(out.size() * static_cast<std::size_t>(channels_));
  for (;;) {
    const snd_pcm_sframes_t got = snd_pcm_readi(pcm_, frames_.data(), out.size());
    if (got > 0) {
      for (snd_pcm_sframes_t i = 0; i < got; ++i) {
        out[static_cast<std::size_t>(i)] = frames_[static_cast<std::size_t>(i * channels_)];
      }
      return got;
    }
    if (got == -EAGAIN || got == 0) {
      Watch(true);
      return 0;
    }
    if (got == -EPIPE || got == -ESTRPIPE) {
      // An overrun (or a suspend): samples were lost; recording goes on.
      ++overruns_;
      if (snd_pcm_recover(pcm_, static_cast<int>(got), 1) == 0 && snd_pcm_start(pcm_) >= 0) continue;
    }
    error_ =
        QStringLiteral("recording from %1 failed: %2").arg(device_, QString::fromLocal8Bit(snd_strerror(static_cast<int>(got))));
    Stop();
    return -1;
  }
}

}  // namespace qib2
