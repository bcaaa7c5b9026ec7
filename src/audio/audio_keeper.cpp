/*
 * Encodes samples to FLAC with libsndfile, whose output goes through callbacks into a QSaveFile.
 * The order is Open, Add as often as needed, then Close, whose commit alone puts the file at its
 * name. A failed write is remembered: later samples are ignored and Close discards the file.
 */
#include "audio/audio_keeper.h"

#include <sndfile.h>

#include "files/atomic_file.h"

namespace qib2 {
namespace {

QSaveFile& FileOf(void* user) { return *static_cast<QSaveFile*>(user); }

// libsndfile writes through the save file, which seeks back to finish the header at the end.
SF_VIRTUAL_IO SaveFileIo() {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* user) -> sf_count_t { return FileOf(user).size(); };
  io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
    QSaveFile& file = FileOf(user);
    // SEEK_SET counts from 0; with SEEK_END, a size of 1000 and an offset of -10 lead to 990.
    const qint64 base = whence == SEEK_CUR ? file.pos() : whence == SEEK_END ? file.size() : 0;
    return file.seek(base + offset) ? file.pos() : -1;
  };
  io.read = [](void*, sf_count_t, void*) -> sf_count_t { return 0; };
  io.write = [](const void* data, sf_count_t count, void* user) -> sf_count_t {
    return FileOf(user).write(static_cast<const char*>(data), count);
  };
  io.tell = [](void* user) -> sf_count_t { return FileOf(user).pos(); };
  return io;
}

}  // namespace

AudioKeeper::~AudioKeeper() {
  // Closing still writes through file_, so it comes before the file is given up.
  if (sound_ != nullptr) sf_close(sound_);
  file_.cancelWriting();
}

bool AudioKeeper::Open(const QString& path, int sample_rate) {
  path_ = path;
  file_.setFileName(path);
  if (const QString problem = OpenToReplace(file_, path); !problem.isEmpty()) {
    error_ = problem;
    return false;
  }
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 1;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  // Shared by all keepers: it holds functions only, and each keeper's own file travels as the user
  // pointer.
  static SF_VIRTUAL_IO io = SaveFileIo();
  sound_ = sf_open_virtual(&io, SFM_WRITE, &info, &file_);
  if (sound_ == nullptr) {
    error_ = QStringLiteral("cannot write %1: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr)));
    file_.cancelWriting();
    return false;
  }
  return true;
}

void AudioKeeper::Add(std::span<const std::int16_t> samples) {
  if (sound_ == nullptr || failed_) return;
  // A count short of the full one is a failure too.
  if (sf_write_short(sound_, samples.data(), static_cast<sf_count_t>(samples.size())) !=
      static_cast<sf_count_t>(samples.size())) {
    failed_ = true;
    error_ = QStringLiteral("cannot write %1: %2").arg(path_, file_.errorString());
  }
}

bool AudioKeeper::Close() {
  if (sound_ == nullptr) return false;
  // Writes out what the encoder still holds, so it must come before the commit.
  sf_close(sound_);
  sound_ = nullptr;
  if (failed_) {
    file_.cancelWriting();
    return false;
  }
  if (!file_.commit()) {
    error_ = QStringLiteral("cannot write %1: %2").arg(path_, file_.errorString());
    return false;
  }
  return true;
}

}  // namespace qib2
