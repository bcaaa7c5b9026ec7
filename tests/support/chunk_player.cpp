#include "support/chunk_player.h"

#include <algorithm>

namespace qib2::livetest {

ChunkPlayer::ChunkPlayer(std::uint64_t seed, PlayPace pace, Write write) : random_(seed), pace_(pace), write_(std::move(write)) {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
}

void ChunkPlayer::Play(const std::string& bytes, std::size_t from, std::size_t to, std::function<void()> done) {
  bytes_ = &bytes;
  next_ = from;
  to_ = std::min(to, bytes.size());
  done_ = std::move(done);
  timer_.start(0);
}

void ChunkPlayer::Cancel() {
  timer_.stop();
  done_ = {};
}

void ChunkPlayer::Step() {
  if (next_ >= to_) {
    if (auto done = std::exchange(done_, {})) done();
    return;
  }
  if (ready_ && !ready_(sent_)) {
    timer_.start(0);
    return;
  }
  const std::size_t piece =
      std::min(to_ - next_, std::uniform_int_distribution<std::size_t>(1, std::max<std::size_t>(1, pace_.max_piece))(random_));
  const std::size_t taken = write_({reinterpret_cast<const std::uint8_t*>(bytes_->data()) + next_, piece});
  next_ += taken;
  sent_ += taken;
  const auto pause = std::uniform_int_distribution<std::int64_t>(0, pace_.max_pause.count())(random_);
  timer_.start(static_cast<int>(taken == 0 ? std::max<std::int64_t>(pause, 1) : pause));
}

}  // namespace qib2::livetest
