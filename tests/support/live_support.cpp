#include "support/live_support.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <random>
#include <sstream>

#include "app/batch.h"
#include "gen_capture/capture_generator.h"
#include "load/capture_loader.h"
#include "load/open_capture.h"
#include "support/fixtures.h"
#include "support/timestamp_frames.h"

namespace qib2::livetest {

std::string Generated(std::uint64_t seed, std::int64_t beacons, bool edge_cases) {
  std::ostringstream out;
  gen::GenerateCapture({.seed = seed, .beacons = beacons, .edge_cases = edge_cases}, out);
  return out.str();
}

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const QDeadlineTimer deadline(limit);
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || deadline.hasExpired()) loop.quit();
  });
  poll.start(2);
  if (!done()) loop.exec();
  return done();
}

void RunFor(std::chrono::milliseconds time) {
  RunUntil([] { return false; }, time);
}

bool FinishProgram(QProcess& program, std::chrono::milliseconds limit, QString& out, QString& err) {
  const bool ended = RunUntil([&] { return program.state() == QProcess::NotRunning; }, limit);
  if (!ended) program.kill();
  program.waitForFinished();
  out += QString::fromLocal8Bit(program.readAllStandardOutput());
  err += QString::fromLocal8Bit(program.readAllStandardError());
  return ended;
}

std::string ReceivedBytesOf(const QString& recording) {
  using std::chrono::days;
  const ReceptionTime from{std::chrono::sys_days{std::chrono::year{2020} / 1 / 1}};
  return test::WithoutTimestampFrames(test::ReadAll(recording), from, test::NowMs() + days{1});
}

std::string BatchCsvOf(const QString& recording, const QLocale& locale) {
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("recording.kss"));
  if (!QFile::copy(recording, copy)) return "(the recording could not be copied)";
  std::ostringstream out, err;
  RunBatch({{copy}, std::nullopt}, TextFormats(locale), out, err);
  return test::ReadAll(dir.filePath(QStringLiteral("recording.csv")));
}

bool LoadRecording(const QString& recording, BeaconSink& sink) {
  OpenedCapture opened = OpenCapture(recording);
  if (!opened.file) return false;
  BeaconSink* const sinks[] = {&sink};
  CaptureLoader loader;
  loader.StartLoad();
  loader.Read(*opened.file, sinks);
  return true;
}

std::uint64_t FreshSeed() {
  if (const QByteArray given = qgetenv("QIB2_LIVE_SEED"); !given.isEmpty()) return given.toULongLong();
  return std::random_device{}();
}

}  // namespace qib2::livetest
