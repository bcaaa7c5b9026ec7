#pragma once
// The pseudo-terminal Dire Wolf hands its KISS frames to: this side reads them from the master,
// Dire Wolf writes to the terminal's own path. The terminal is made raw before Dire Wolf opens it
// and stays open on this side, so it keeps its settings and a Dire Wolf started again finds it.

#include <QIODevice>
#include <QSocketNotifier>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace qib2 {

class KissTerminal final : public QIODevice {
 public:
  KissTerminal() = default;
  ~KissTerminal() override;
  KissTerminal(const KissTerminal&) = delete;
  KissTerminal& operator=(const KissTerminal&) = delete;

  // Makes the terminal; `readable` runs from the event loop when bytes wait. False with the
  // reason in `error`.
  bool Make(std::function<void()> readable, QString& error);
  // The terminal's path, /dev/pts/N.
  const QString& Path() const { return path_; }
  void close() override;
  bool isSequential() const override { return true; }
  // Frames read so far: their closing FENDs.
  std::int64_t FramesRead() const { return frames_read_; }

 protected:
  qint64 readData(char* data, qint64 max_size) override;
  qint64 writeData(const char*, qint64) override { return -1; }  // nothing is ever sent to the modem

 private:
  int master_ = -1;
  int terminal_ = -1;
  QString path_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::int64_t frames_read_ = 0;
  bool in_frame_ = false;
};

}  // namespace qib2
