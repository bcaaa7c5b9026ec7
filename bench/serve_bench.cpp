// qib2-serve-bench: a load of stations on a collection server. N submissions over K keep-alive
// connections to URL, each connection sending its next request once the last is answered, or
// paced at RATE submissions a second over all connections; prints the rate answered and the
// latency of the answers (for a paced run, from the moment each request was due, so a server that
// falls behind shows it). Every submission is a distinct reception: the generated capture's
// beacons, each heard by the connection's own station at its own time. With --url given several
// times (replicas of one server), the connections go to them in turn.
//
//   qib2-serve-bench [--url http://127.0.0.1:PORT/]... [-n N] [-c K] [--rate RATE] [--norad N]
//                    [--token TOKEN]

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_data.h"
#include "share/sids_form.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::vector<QUrl> urls;
  std::int64_t submissions = 20000;
  int connections = 8;
  double rate = 0;  // submissions a second over all connections; 0: as fast as answered
  std::int64_t norad = 99123;
  QByteArray token;
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr,
               "qib2-serve-bench: %s\nusage: qib2-serve-bench [--url URL] [-n N] [-c K] [--rate RATE] "
               "[--norad N] [--token TOKEN]\n",
               why);
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Usage("an option without its value");
    const char* value = argv[++i];
    if (arg == "--url") {
      options.urls.emplace_back(QString::fromLocal8Bit(value));
    } else if (arg == "-n") {
      options.submissions = std::atoll(value);
    } else if (arg == "-c") {
      options.connections = std::atoi(value);
    } else if (arg == "--rate") {
      options.rate = std::atof(value);
    } else if (arg == "--norad") {
      options.norad = std::atoll(value);
    } else if (arg == "--token") {
      options.token = value;
    } else {
      Usage("unknown option");
    }
  }
  if (options.submissions < 1 || options.connections < 1 || options.rate < 0) Usage("bad numbers");
  if (options.urls.empty()) options.urls.emplace_back(QStringLiteral("http://127.0.0.1:8080/"));
  for (const QUrl& url : options.urls) {
    if (url.scheme() != QLatin1String("http")) Usage("only http:// URLs (put a TLS proxy's figures aside)");
  }
  return options;
}

struct Result {
  std::vector<double> latencies_ms;
  std::map<int, std::int64_t> statuses;
  std::int64_t failures = 0;
};

class Connection {
 public:
  Connection(const sockaddr_in& address) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      Close();
      return;
    }
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Connection() { Close(); }
  bool Open() const { return fd_ >= 0; }

  // The status of the answer, or 0 when the connection failed.
  int Exchange(const QByteArray& request_head, const QByteArray& tail) {
    if (!Send(request_head, MSG_MORE) || !Send(tail, 0)) return 0;
    qsizetype end = -1;
    while ((end = buffer_.indexOf("\r\n\r\n")) < 0) {
      if (!ReadMore()) return 0;
    }
    const QByteArray head = buffer_.left(end).toLower();
    const int status = buffer_.mid(9, 3).toInt();
    qsizetype length = 0;
    if (const qsizetype at = head.indexOf("content-length:"); at >= 0) {
      length = head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
    }
    while (buffer_.size() < end + 4 + length) {
      if (!ReadMore()) return 0;
    }
    buffer_.remove(0, end + 4 + length);
    return status;
  }

 private:
  bool Send(const QByteArray& bytes, int flags) {
    for (qsizetype sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(fd_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL | flags);
      if (n <= 0) return false;
      sent += n;
    }
    return true;
  }
  bool ReadMore() {
    char chunk[4096];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, n);
    return true;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  QByteArray buffer_;
};

double Percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
  return sorted[index];
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  // Each connection's server, and the request line and headers it is sent.
  std::vector<sockaddr_in> addresses;
  std::vector<QByteArray> heads;
  const QByteArray authorization = options.token.isEmpty() ? QByteArray() : "Authorization: Bearer " + options.token + "\r\n";
  for (const QUrl& url : options.urls) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(url.port(80)));
    if (::inet_pton(AF_INET, url.host().toLatin1().constData(), &address.sin_addr) != 1) {
      Usage("the URL's host must be an IPv4 address");
    }
    addresses.push_back(address);
    const QByteArray path = url.path().isEmpty() ? QByteArray("/") : url.path().toLatin1();
    heads.push_back("POST " + path + " HTTP/1.1\r\nHost: " + url.host().toLatin1() +
                    "\r\nContent-Type: application/x-www-form-urlencoded\r\n" + authorization);
  }

  // The requests are made before the clock starts: the run measures the server.
  const std::vector<qib2::BeaconFrame>& beacons = qib2::bench::BeaconFrames();
  // The bodies, each sent after the head of the connection's server.
  std::vector<QByteArray> bodies;
  bodies.reserve(static_cast<std::size_t>(options.submissions));
  // Stations of this run alone, so that a run against an archive earlier runs filled stores
  // receptions, not duplicates.
  const auto run =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() % 100000;
  for (std::int64_t i = 0; i < options.submissions; ++i) {
    const qib2::BeaconFrame& beacon = beacons[static_cast<std::size_t>(i) % beacons.size()];
    const QByteArray frame(reinterpret_cast<const char*>(beacon.data() + 1), static_cast<qsizetype>(beacon.size() - 1));
    const qib2::ShareStation station{QStringLiteral("B%1X%2").arg(run).arg(i % options.connections), {49.7, 8.9}, options.norad};
    const qib2::ReceptionTime time{std::chrono::milliseconds(1'765'000'000'000 + i)};
    bodies.push_back(qib2::SidsFormBody(station, frame, time));
  }
  // What follows a server's head: the same for every server.
  std::vector<QByteArray> tails(bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    tails[i] = "Content-Length: " + QByteArray::number(bodies[i].size()) + "\r\n\r\n" + bodies[i];
  }

  std::atomic<std::int64_t> next{0};
  std::mutex merge;
  Result total;
  const Clock::time_point start = Clock::now() + std::chrono::milliseconds(50);
  std::vector<std::thread> threads;
  for (int c = 0; c < options.connections; ++c) {
    threads.emplace_back([&, c] {
      Result mine;
      const std::size_t server = static_cast<std::size_t>(c) % addresses.size();
      const sockaddr_in& address = addresses[server];
      Connection connection(address);
      for (std::int64_t i; (i = next.fetch_add(1)) < options.submissions;) {
        Clock::time_point due = Clock::now();
        if (options.rate > 0) {
          due = start +
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(static_cast<double>(i) / options.rate));
          std::this_thread::sleep_until(due);
        }
        if (!connection.Open()) {
          ++mine.failures;
          continue;
        }
        const int status = connection.Exchange(heads[server], tails[static_cast<std::size_t>(i)]);
        if (status == 0) {
          ++mine.failures;
          connection = Connection(address);
          continue;
        }
        ++mine.statuses[status];
        mine.latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
      }
      const std::lock_guard lock(merge);
      total.latencies_ms.insert(total.latencies_ms.end(), mine.latencies_ms.begin(), mine.latencies_ms.end());
      for (const auto& [status, count] : mine.statuses) total.statuses[status] += count;
      total.failures += mine.failures;
    });
  }
  for (std::thread& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::sort(total.latencies_ms.begin(), total.latencies_ms.end());
  std::printf("submissions %lld over %d connections%s\n", static_cast<long long>(options.submissions), options.connections,
              options.rate > 0 ? qPrintable(QStringLiteral(" paced at %1/s").arg(options.rate)) : "");
  std::printf("answered    %.0f/s in %.2f s\n", static_cast<double>(total.latencies_ms.size()) / seconds, seconds);
  std::printf("latency ms  p50 %.2f  p99 %.2f  max %.2f\n", Percentile(total.latencies_ms, 0.50),
              Percentile(total.latencies_ms, 0.99), total.latencies_ms.empty() ? 0.0 : total.latencies_ms.back());
  std::printf("statuses   ");
  for (const auto& [status, count] : total.statuses) std::printf(" %d: %lld", status, static_cast<long long>(count));
  std::printf("%s\n", total.failures > 0 ? qPrintable(QStringLiteral("  failed: %1").arg(total.failures)) : "");
  return total.failures == 0 && total.statuses.size() == 1 && total.statuses.count(201) == 1 ? 0 : 1;
}
