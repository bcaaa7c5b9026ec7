// qib2-share-bench: how fast the share queue drains to a telemetry server on 127.0.0.1, and how
// much memory a long queue takes.
//
//   qib2-share-bench [--beacons N] [--in-flight K] [--queue FILE]
//   qib2-share-bench --serve
//
// Queues N beacons (default 10000) for one server in a fresh queue file (in a temporary folder
// unless --queue names one; it must not exist), then sends them all to a keep-alive HTTP/1.1
// server that answers every form with 201 and runs on a thread of its own, K requests at most in
// flight (default: the sender's own). Prints the queueing and draining rates and the peak resident
// memory after queueing and after draining: the sender reads the queue a few rows at a time, so
// the peak must not grow with N.
//
// With --serve it is only that server, for other benchmarks (bench/live_run --share): it prints
// "listening on 127.0.0.1:PORT" and answers until it is killed.

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

#include "share/share_queue.h"
#include "share/share_sender.h"

namespace qib2::bench {
namespace {

using Clock = std::chrono::steady_clock;

double PeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Processor time of the whole process, every thread, the server's too.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Reads requests off each connection and answers each one at once, keeping the connection open.
void Serve(QTcpSocket* socket, const std::shared_ptr<QByteArray>& buffer, std::atomic<std::int64_t>& answered) {
  *buffer += socket->readAll();
  QByteArray answers;
  for (;;) {
    const qsizetype head_end = buffer->indexOf("\r\n\r\n");
    if (head_end < 0) break;
    const QByteArray head = buffer->left(head_end).toLower();
    const qsizetype length_at = head.indexOf("content-length:");
    qsizetype length = 0;
    if (length_at >= 0) {
      const qsizetype line_end = head.indexOf('\r', length_at);
      length = head.mid(length_at + 15, line_end < 0 ? -1 : line_end - length_at - 15).trimmed().toLongLong();
    }
    if (buffer->size() < head_end + 4 + length) break;
    buffer->remove(0, head_end + 4 + length);
    answers += "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n";
    ++answered;
  }
  if (!answers.isEmpty()) socket->write(answers);
}

// The server's thread: listens on 127.0.0.1 until the thread is told to quit.
class ServerThread {
 public:
  ServerThread() {
    thread_.reset(QThread::create([this] {
      QTcpServer server;
      server.listen(QHostAddress::LocalHost, 0);
      QObject::connect(&server, &QTcpServer::newConnection, [&server, this] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
          socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
          auto buffer = std::make_shared<QByteArray>();
          QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, buffer] { Serve(socket, buffer, answered_); });
        }
      });
      port_ = server.serverPort();
      // QThread::quit() ends every event loop of the thread, this one too.
      QEventLoop loop;
      loop.exec();
    }));
    thread_->start();
    while (port_ == 0) QThread::msleep(5);
  }
  ~ServerThread() {
    thread_->quit();
    thread_->wait();
  }
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  std::uint16_t Port() const { return port_; }
  std::int64_t Answered() const { return answered_; }

 private:
  std::unique_ptr<QThread> thread_;
  std::atomic<std::uint16_t> port_{0};
  std::atomic<std::int64_t> answered_{0};
};

QByteArray Frame(std::int64_t n) {
  QByteArray frame = QByteArray::fromHex("a88a988a9a40e0a292846440406303f0");
  frame.resize(240);
  for (int i = 0; i < 8; ++i) frame[16 + i] = static_cast<char>(n >> (8 * i));
  return frame;
}

int ServeOnly() {
  QTcpServer server;
  std::atomic<std::int64_t> answered{0};
  if (!server.listen(QHostAddress::LocalHost, 0)) {
    std::fprintf(stderr, "qib2-share-bench: %s\n", qPrintable(server.errorString()));
    return 1;
  }
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QTcpSocket::readyRead, [&answered, socket, buffer] { Serve(socket, buffer, answered); });
    }
  });
  std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.serverPort()));
  std::fflush(stdout);
  return QCoreApplication::exec();
}

int Run(const QStringList& args) {
  if (args.size() == 2 && args[1] == QLatin1String("--serve")) return ServeOnly();
  std::int64_t beacons = 10000;
  ShareSenderOptions options;
  QString queue_path;
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--beacons") && i + 1 < args.size()) {
      beacons = args[++i].toLongLong();
    } else if (args[i] == QLatin1String("--in-flight") && i + 1 < args.size()) {
      options.max_in_flight = args[++i].toInt();
    } else if (args[i] == QLatin1String("--queue") && i + 1 < args.size()) {
      queue_path = args[++i];
    } else {
      std::fprintf(stderr, "usage: qib2-share-bench [--beacons N] [--in-flight K] [--queue FILE] | --serve\n");
      return 2;
    }
  }
  if (beacons <= 0 || options.max_in_flight <= 0) {
    std::fprintf(stderr, "qib2-share-bench: N and K must be above 0\n");
    return 2;
  }
  QTemporaryDir dir;
  if (queue_path.isEmpty()) queue_path = dir.filePath(QStringLiteral("share-queue.sqlite"));
  if (QFileInfo::exists(queue_path)) {
    std::fprintf(stderr, "qib2-share-bench: %s exists: give a new file\n", qPrintable(queue_path));
    return 2;
  }
  QString error;
  const std::unique_ptr<ShareQueue> queue = ShareQueue::Open(queue_path, error);
  if (!queue) {
    std::fprintf(stderr, "qib2-share-bench: %s\n", qPrintable(error));
    return 1;
  }

  ServerThread server;
  ShareSettings settings;
  settings.enabled = true;
  settings.callsign = QStringLiteral("DL1ABC");
  settings.location = StationLocation{49.73145, 8.95564};
  settings.norad_id = 25544;
  settings.servers.push_back(ShareServer{QUrl(QStringLiteral("http://127.0.0.1:%1/telemetry/").arg(server.Port())), {}});
  const ShareStation station{settings.callsign, *settings.location, *settings.norad_id};
  const QStringList servers{settings.servers.front().url.toString()};

  const Clock::time_point queue_start = Clock::now();
  queue->BeginBatch();
  for (std::int64_t n = 0; n < beacons; ++n) {
    const ReceptionTime received{std::chrono::milliseconds(1'600'000'000'000 + n * 100)};
    if (!queue->Enqueue(Frame(n), received, station, servers)) {
      std::fprintf(stderr, "qib2-share-bench: %s\n", qPrintable(queue->LastError()));
      return 1;
    }
  }
  if (!queue->CommitBatch()) {
    std::fprintf(stderr, "qib2-share-bench: %s\n", qPrintable(queue->LastError()));
    return 1;
  }
  const double queue_s = Seconds(Clock::now() - queue_start);
  const double queued_peak = PeakMb();

  ShareSender sender(*queue, settings, options);
  QEventLoop loop;
  QTimer check;
  std::int64_t sent = 0;
  // Counting the sent ones as they settle: the queue's own count reads the whole queue.
  sender.OnAttempt([&](const QString&, const ServerAnswer& answer) {
    if (answer.ok && ++sent == beacons) loop.quit();
  });
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (sender.NothingDueNow()) loop.quit();
  });
  const Clock::time_point drain_start = Clock::now();
  const double cpu_start = CpuSeconds();
  sender.Kick();
  check.start(500);
  loop.exec();
  const double drain_s = Seconds(Clock::now() - drain_start);
  const double drain_cpu_s = CpuSeconds() - cpu_start;
  const ShareStatus status = sender.Status();

  std::printf(
      "%9lld beacons | queued %8.0f/s | drained %7.0f/s, %4.0f us CPU each (%lld sent, %lld answered, %lld waiting) | "
      "in flight <= %d | peak MB queued %.1f, drained %.1f\n",
      static_cast<long long>(beacons), static_cast<double>(beacons) / queue_s, static_cast<double>(status.sent) / drain_s,
      1e6 * drain_cpu_s / static_cast<double>(std::max<std::int64_t>(status.sent, 1)), static_cast<long long>(status.sent),
      static_cast<long long>(server.Answered()), static_cast<long long>(status.waiting), options.max_in_flight, queued_peak,
      PeakMb());
  return status.sent == beacons ? 0 : 1;
}

}  // namespace
}  // namespace qib2::bench

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  return qib2::bench::Run(QCoreApplication::arguments());
}
