/*
 * Runs one Dire Wolf process through the stages of a reception. Open starts it; its line saying
 * that the KISS terminal is open starts the source, and from then on a write notifier drives
 * Write, which gets samples from Refill. When the source ends, silence follows it, two timers wait
 * for the pipe to empty and the output to fall quiet, and closing the pipe lets the process end,
 * which Finished reports. Failures go through Fail instead. stage_ ties these callbacks together
 * and decides what each may do.
 */
#include "audio/modem_link.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <csignal>
#include <cstring>

#include "audio/modem_output.h"

namespace qib2 {
namespace {

constexpr std::size_t kChunk = 4096;
// A small pipe keeps Dire Wolf's place in the audio close to what has been written.
constexpr int kPipeBytes = 8192;
// Silence after the audio: a frame that ends with the audio is finished by it.
constexpr int kTailMs = 500;
// After the last samples are read and worked through: how long Dire Wolf may stay silent before
// every frame it heard is taken to have come through.
constexpr std::chrono::milliseconds kQuiet{200};
constexpr std::chrono::milliseconds kDrainPoll{5};
constexpr int kStopWaitMs = 3000;

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

ModemLink::ModemLink(Modem modem, SampleSource& source, Events events, Notes notes)
    : modem_(modem), source_(source), events_(std::move(events)), notes_(std::move(notes)), channels_(ModemAudioChannels(modem)) {
  mono_.resize(kChunk);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { ReadOutput(); });
  QObject::connect(&process_, &QProcess::finished, [this] { Finished(); });
  // Only a failed start is handled here, as it brings no finished signal; a crash does, and
  // Finished reports it.
  QObject::connect(&process_, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) Fail(QStringLiteral("cannot start Dire Wolf: %1").arg(process_.errorString()));
  });
  drain_.setInterval(kDrainPoll);
  QObject::connect(&drain_, &QTimer::timeout, [this] { CheckDrained(); });
  quiet_.setSingleShot(true);
  quiet_.setInterval(kQuiet);
  QObject::connect(&quiet_, &QTimer::timeout, [this] {
    // Every frame Dire Wolf told of has come through the terminal too.
    if (terminal_.FramesRead() < status_.heard) {
      quiet_.start();
      return;
    }
    stage_ = Stage::kEnding;
    status_.audio_ended = true;
    ClosePipe();  // Dire Wolf ends at the end of its input
  });
}

ModemLink::~ModemLink() { Close(); }

void ModemLink::Open() {
  Close();
  QString error;
  if (!Prepare(error)) {
    // Never from inside Open.
    QTimer::singleShot(0, &drain_, [this, error] { Fail(error); });
    // Fail does nothing on a closed link, so the stage has to be set before the timer runs, or the
    // reason would go unreported.
    stage_ = Stage::kStarting;
    return;
  }
  stage_ = Stage::kStarting;
  ++status_.starts;
}

// The order matters: the terminal's path goes into the configuration, and the configuration must
// be on disk before the process starts.
bool ModemLink::Prepare(QString& error) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("direwolf"));
  if (program.isEmpty()) {
    error = QStringLiteral("Dire Wolf is not installed (the Debian package direwolf)");
    return false;
  }
  if (!folder_.isValid()) {
    error = QStringLiteral("cannot make a private folder for Dire Wolf: %1").arg(folder_.errorString());
    return false;
  }
  const auto readable = [this] {
    // Bytes from the terminal restart the silence that has to pass before the end.
    if (quiet_.isActive()) quiet_.start();
    events_.readable();
  };
  if (!terminal_.Make(readable, error)) return false;
  const QString configuration = QDir(folder_.path()).filePath(QStringLiteral("direwolf.conf"));
  QSaveFile file(configuration);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(ModemConfiguration(modem_, source_.SampleRate(), terminal_.Path()).toUtf8()) < 0 || !file.commit()) {
    error = QStringLiteral("cannot write %1: %2").arg(configuration, file.errorString());
    return false;
  }
  int fds[2];
  // Close-on-exec keeps the write end out of the child. If the child held a copy, closing ours
  // would not give it an end of input.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = QStringLiteral("cannot make a pipe to Dire Wolf: %1").arg(ErrnoText());
    return false;
  }
  fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);
  // Only the write end is non-blocking; the two ends have separate flags, so Dire Wolf's reads
  // still wait for audio.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  pipe_write_ = fds[1];
  const int audio_in = fds[0];
  const pid_t parent = getpid();
  process_.setWorkingDirectory(folder_.path());
  process_.setStandardInputFile(QProcess::nullDevice());
  // Runs in the child between fork and exec: only async-signal-safe calls.
  process_.setChildProcessModifier([audio_in, parent] {
    // Takes the place of the null device set above. The copy made by dup2 lacks close-on-exec, so
    // it survives the exec.
    dup2(audio_in, STDIN_FILENO);
    // A group of its own: a Ctrl+C at the terminal reaches this program, which ends Dire Wolf itself.
    setpgid(0, 0);
    // However this program ends, even by SIGKILL, Dire Wolf goes with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent died before the signal was set
  });
  output_.clear();
  process_.start(program, ModemArguments(configuration, source_.SampleRate(), channels_));
  ::close(audio_in);
  return true;
}

void ModemLink::Close() {
  drain_.stop();
  quiet_.stop();
  writable_.reset();
  if (stage_ == Stage::kFeeding || stage_ == Stage::kTail) source_.Stop();
  ClosePipe();
  StopProcess();
  terminal_.close();
  pending_.clear();
  pending_at_ = 0;
  bytes_written_ = bytes_of_source_ = 0;
  stage_ = Stage::kClosed;
}

void ModemLink::StopProcess() {
  if (process_.state() == QProcess::NotRunning) return;
  // Stopping the process on purpose must not run Finished, which would report it as a failure.
  process_.blockSignals(true);
  process_.terminate();
  // Blocks for up to 3 seconds after the polite request, and up to 3 more after the kill.
  if (!process_.waitForFinished(kStopWaitMs)) {
    process_.kill();
    process_.waitForFinished(kStopWaitMs);
  }
  process_.blockSignals(false);
}

void ModemLink::ClosePipe() {
  writable_.reset();
  if (pipe_write_ >= 0) ::close(pipe_write_);
  pipe_write_ = -1;
}

// Bytes still in the pipe are not yet read, and trailing silence is cut off by the minimum. With
// two channels, 12000 bytes written, 10000 of them the source's, and 4000 unread: min(8000, 10000)
// / 4 gives 2000 samples.
std::int64_t ModemLink::SamplesTaken() const {
  std::int64_t taken = bytes_written_;
  int unread = 0;
  if (pipe_write_ >= 0 && ioctl(pipe_write_, FIONREAD, &unread) == 0) taken -= unread;
  taken = std::min(taken, bytes_of_source_);
  return taken / static_cast<std::int64_t>(sizeof(std::int16_t) * static_cast<std::size_t>(channels_));
}

// Looking also resets the measure. Extremes of -16384 and 16384 give 32768 * 100 / 65536 = 50.
// Both start from 0, so the range includes zero even when the samples lie on one side of it.
FedLevel ModemLink::TakeLevel() {
  const FedLevel level{
      .level = static_cast<int>((static_cast<int>(high_) - low_) * 100 / 65536), .clipped = clipped_, .samples = level_samples_};
  low_ = high_ = 0;
  clipped_ = level_samples_ = 0;
  return level;
}

void ModemLink::ReadOutput() {
  output_ += process_.readAllStandardOutput();
  if (quiet_.isActive()) quiet_.start();
  qsizetype end = 0;
  // Only whole lines are taken; the start of an unfinished one stays in output_ until the rest
  // arrives.
  while ((end = output_.indexOf('\n')) >= 0) {
    const QString line = QString::fromLocal8Bit(output_.left(end));
    output_.remove(0, end + 1);
    const ModemOutputLine said = ReadModemLine(line);
    if (said.level) status_.frame_level = said.level;
    if (said.heard_channel) {
      ++status_.heard;
      if (notes_.heard) notes_.heard();
    }
    if (!said.problem.isEmpty()) {
      status_.problem = said.problem;
      if (notes_.problem) notes_.problem(said.problem);
    }
    if (said.kiss_ready && stage_ == Stage::kStarting) {
      if (!source_.Start([this] {
            // The source may call after the notifier is gone, once feeding is over.
            if (writable_) writable_->setEnabled(true);
          })) {
        Fail(source_.Error());
        return;
      }
      stage_ = Stage::kFeeding;
      writable_ = std::make_unique<QSocketNotifier>(pipe_write_, QSocketNotifier::Write);
      QObject::connect(writable_.get(), &QSocketNotifier::activated, [this] { Write(); });
      events_.opened();
    }
  }
}

void ModemLink::Write() {
  for (;;) {
    // The place is kept in bytes, not samples, because a write to the pipe may take only part of
    // what is offered.
    if (pending_at_ == pending_.size() * sizeof(std::int16_t)) {
      pending_.clear();
      pending_at_ = 0;
      if (!Refill()) return;
    }
    const auto* bytes = reinterpret_cast<const char*>(pending_.data());
    const std::size_t left = pending_.size() * sizeof(std::int16_t) - pending_at_;
    const ssize_t wrote = ::write(pipe_write_, bytes + pending_at_, left);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return;  // the notifier calls again when the pipe has room
      Fail(QStringLiteral("cannot feed Dire Wolf: %1").arg(ErrnoText()));
      return;
    }
    pending_at_ += static_cast<std::size_t>(wrote);
    bytes_written_ += wrote;
    // Refill runs only when pending_ is fully written, so the stage cannot leave kFeeding through
    // it while source samples still wait here.
    if (stage_ == Stage::kFeeding) bytes_of_source_ += wrote;
  }
}

bool ModemLink::Refill() {
  if (stage_ != Stage::kFeeding) {
    // Reached in kTail once the silence is written in full. The pipe stays open, as CheckDrained
    // still has to ask how much is unread.
    if (stage_ == Stage::kTail) {
      stage_ = Stage::kDraining;
      writable_.reset();
      drain_.start();
    }
    return false;
  }
  const std::int64_t got = source_.Take(mono_);
  if (got == 0) {
    // A pipe with room would otherwise keep waking the event loop with nothing to write. The
    // callback given to Start turns it on again.
    writable_->setEnabled(false);  // until the source has samples again
    return false;
  }
  if (got < 0) {
    SourceEnded();
    // True when the tail of silence is ready to write; after a Fail the pipe is closed and Write
    // must stop.
    return stage_ == Stage::kTail;
  }
  const std::span<const std::int16_t> samples(mono_.data(), static_cast<std::size_t>(got));
  for (const std::int16_t sample : samples) {
    low_ = std::min(low_, sample);
    high_ = std::max(high_, sample);
    if (sample == INT16_MAX || sample == INT16_MIN) ++clipped_;
  }
  level_samples_ += got;
  if (notes_.fed) notes_.fed(samples);
  // Each sample is repeated for every channel: 5, 7 becomes 5, 5, 7, 7 with two.
  pending_.resize(samples.size() * static_cast<std::size_t>(channels_));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    for (int c = 0; c < channels_; ++c)
      pending_[i * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(c)] = samples[i];
  }
  return true;
}

void ModemLink::SourceEnded() {
  if (!source_.Error().isEmpty() && source_.Length() == 0) {
    Fail(source_.Error());
    return;
  }
  if (!source_.Error().isEmpty()) {
    Fail(QStringLiteral("cannot read the audio: %1").arg(source_.Error()));
    return;
  }
  stage_ = Stage::kTail;
  // At 48000 Hz this is 24000 zeros for one channel and 48000 for two.
  pending_.assign(static_cast<std::size_t>(source_.SampleRate() * kTailMs / 1000 * channels_), 0);
}

// Works in two rounds. The first time the pipe is found empty, one more block of silence goes in;
// when that is gone too, the quiet wait begins.
void ModemLink::CheckDrained() {
  int unread = 0;
  if (ioctl(pipe_write_, FIONREAD, &unread) != 0 || unread > 0) return;
  if (stage_ == Stage::kDraining) {
    // Dire Wolf reads a block and works it through before it reads the next: once this block of
    // silence is read too, every sample before it has been demodulated.
    stage_ = Stage::kFlushing;
    // Half the pipe size asked for, 4096 bytes, to fit into the pipe just found empty without
    // blocking.
    const std::vector<char> silence(kPipeBytes / 2, 0);
    if (::write(pipe_write_, silence.data(), silence.size()) < 0) {
      Fail(QStringLiteral("cannot feed Dire Wolf: %1").arg(ErrnoText()));
    }
    return;
  }
  drain_.stop();
  stage_ = Stage::kQuiet;
  quiet_.start();
}

void ModemLink::Finished() {
  // Takes the last output first, so that a problem told of just before the end gets into the
  // reason below.
  ReadOutput();
  if (stage_ == Stage::kEnding) {
    const int code = process_.exitCode();
    stage_ = Stage::kClosed;
    events_.closed(code == 0 ? QStringLiteral("the audio ended") : QStringLiteral("Dire Wolf ended with status %1").arg(code));
    return;
  }
  QString reason = process_.exitStatus() == QProcess::CrashExit
                       ? QStringLiteral("Dire Wolf stopped (a signal)")
                       : QStringLiteral("Dire Wolf ended with status %1").arg(process_.exitCode());
  if (!status_.problem.isEmpty()) reason += QStringLiteral(": ") + status_.problem;
  Fail(reason);
}

void ModemLink::Fail(const QString& reason) {
  // The first failure wins: later ones, such as Finished after a failure found in ReadOutput, find
  // the link closed and report nothing.
  if (stage_ == Stage::kClosed) return;
  drain_.stop();
  quiet_.stop();
  writable_.reset();
  source_.Stop();
  ClosePipe();
  StopProcess();
  // The terminal is left open here, unlike in Close, so frames already written to it can still be
  // read.
  stage_ = Stage::kClosed;
  status_.problem = reason;
  events_.closed(reason);
}

}  // namespace qib2
