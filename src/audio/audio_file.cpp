/*
 * Opens a sound file through libsndfile and hands out one of its channels as 16-bit samples. Open
 * checks the path first, then what the library found in the file, and the object takes over the
 * handle only once both have passed. Read therefore works only after a successful Open: without a
 * handle it returns 0, as at the end of a file. Each Read goes on where the last one stopped,
 * since the position lives in the library's handle.
 */
#include "audio/audio_file.h"

#include <sndfile.h>

#include <QFile>
#include <QFileInfo>
#include <vector>

namespace qib2 {
namespace {

QString FormatName(int format) {
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_TYPEMASK;
  // This query asks about the library, not about an open file, so it takes no handle; 0 means the
  // name was filled in.
  QString container = sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) == 0 && info.name != nullptr
                          ? QString::fromUtf8(info.name)
                          : QStringLiteral("audio");
  // The container's long name is enough ("WAV (Microsoft)"): the short one is clearer.
  container = container.section(QLatin1Char(' '), 0, 0);
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return container + QStringLiteral(", 8-bit");
    case SF_FORMAT_PCM_16: return container + QStringLiteral(", 16-bit");
    case SF_FORMAT_PCM_24: return container + QStringLiteral(", 24-bit");
    case SF_FORMAT_PCM_32: return container + QStringLiteral(", 32-bit");
    case SF_FORMAT_FLOAT: return container + QStringLiteral(", float");
    case SF_FORMAT_DOUBLE: return container + QStringLiteral(", double");
    default: return container;
  }
}

}  // namespace

// Owns the library's file: an early return in Open closes it by dropping the local handle.
struct AudioFile::Handle {
  SNDFILE* file = nullptr;
  std::vector<std::int16_t> frames;  // interleaved, for files of more than one channel
  ~Handle() {
    if (file != nullptr) sf_close(file);
  }
};

AudioFile::AudioFile() = default;
// Defined here, where Handle is complete, because the unique_ptr needs its destructor.
AudioFile::~AudioFile() = default;

bool AudioFile::Open(const QString& path, AudioChannel channel) {
  handle_.reset();
  const QFileInfo file(path);
  if (!file.exists()) {
    error_ = QStringLiteral("%1: no such file").arg(path);
    return false;
  }
  if (file.isDir()) {
    error_ = QStringLiteral("%1: is a folder, not an audio file").arg(path);
    return false;
  }
  if (!file.isFile()) {
    // A FIFO or a device would block, or never end.
    error_ = QStringLiteral("%1: not a regular file").arg(path);
    return false;
  }
  SF_INFO info{};
  auto handle = std::make_unique<Handle>();
  handle->file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
  if (handle->file == nullptr) {
    // With no handle made, the library keeps the reason for a failed open under the null one.
    const QString reason = QString::fromUtf8(sf_strerror(nullptr));
    error_ = file.isReadable() ? QStringLiteral("%1: not an audio file that can be read (WAV, FLAC ...): %2").arg(path, reason)
                               : QStringLiteral("%1: cannot read the file: permission denied").arg(path);
    return false;
  }
  if (info.channels < 1 || info.samplerate < 1) {
    error_ = QStringLiteral("%1: holds no audio channel").arg(path);
    return false;
  }
  // The index of the channel within a frame: the right one is 1, which a file of one channel
  // (index 0 only) fails below.
  channel_ = channel == AudioChannel::kRight ? 1 : 0;
  if (channel_ >= info.channels) {
    error_ = QStringLiteral("%1: has one channel only, no right channel").arg(path);
    return false;
  }
  // Floating-point samples beyond full scale are clipped, not wrapped around.
  sf_command(handle->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // Floating-point samples run from -1 to 1: read as integers they are scaled to full scale.
  sf_command(handle->file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
  info_ = {.sample_rate = info.samplerate, .channels = info.channels, .frames = info.frames, .format = FormatName(info.format)};
  handle_ = std::move(handle);
  error_.clear();
  return true;
}

std::int64_t AudioFile::Read(std::span<std::int16_t> out) {
  if (!handle_) return 0;
  if (info_.channels == 1) {
    const sf_count_t got = sf_readf_short(handle_->file, out.data(), static_cast<sf_count_t>(out.size()));
    // An error counts only when nothing came: samples read before it are still handed over.
    if (got == 0 && sf_error(handle_->file) != SF_ERR_NO_ERROR) {
      error_ = QString::fromUtf8(sf_strerror(handle_->file));
      return -1;
    }
    return got;
  }
  // Room for whole frames: 4 samples asked of a stereo file take 8 values here.
  handle_->frames.resize(out.size() * static_cast<std::size_t>(info_.channels));
  const sf_count_t got = sf_readf_short(handle_->file, handle_->frames.data(), static_cast<sf_count_t>(out.size()));
  if (got == 0 && sf_error(handle_->file) != SF_ERR_NO_ERROR) {
    error_ = QString::fromUtf8(sf_strerror(handle_->file));
    return -1;
  }
  for (sf_count_t i = 0; i < got; ++i) {
    // Picks one value per frame: for the right channel of a stereo file, sample 2 is value 2 * 2 +
    // 1 = 5.
    out[static_cast<std::size_t>(i)] = handle_->frames[static_cast<std::size_t>(i * info_.channels + channel_)];
  }
  return got;
}

}  // namespace qib2
