#pragma once
// Plays bytes to a TNC's reader in pieces of random size with random pauses, as a radio link and a
// busy TNC deliver them: the pieces a reader gets are never the frames of the stream.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>

namespace qib2::livetest {

struct PlayPace {
  std::size_t max_piece = 512;  // pieces of 1 .. max_piece bytes
  std::chrono::milliseconds max_pause{2};
};

class ChunkPlayer {
 public:
  // Writes what it can of the piece and returns how many bytes it took (0 when the line is full).
  using Write = std::function<std::size_t(std::span<const std::uint8_t>)>;

  ChunkPlayer(std::uint64_t seed, PlayPace pace, Write write);

  // Plays bytes [from, to) of `bytes`, then calls `done`. `bytes` must outlive the play.
  void Play(const std::string& bytes, std::size_t from, std::size_t to, std::function<void()> done);
  // Before each piece, waits until `ready` holds: the reader has taken everything sent so far,
  // so that every piece reaches it as a read of its own.
  void WaitForReader(std::function<bool(std::size_t sent)> ready) { ready_ = std::move(ready); }
  void Cancel();
  std::size_t Sent() const { return sent_; }

 private:
  void Step();

  std::mt19937_64 random_;
  PlayPace pace_;
  Write write_;
  std::function<bool(std::size_t)> ready_;
  QTimer timer_;
  const std::string* bytes_ = nullptr;
  std::size_t next_ = 0;
  std::size_t to_ = 0;
  std::size_t sent_ = 0;  // over every play
  std::function<void()> done_;
};

}  // namespace qib2::livetest
