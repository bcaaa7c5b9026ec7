// qib2-kiss-replay: plays a capture file to one client as a TNC's KISS TCP port would, on the
// loopback address only. For trying live reception without a radio, and for the benchmark that
// replays a capture as fast as the socket takes it.
//
//   qib2-kiss-replay [--port N] [--chunk BYTES] [--pause-ms MS] [--loop] CAPTURE
//
// Prints "listening on 127.0.0.1:PORT" (PORT 0 picks a free one), waits for a client, sends the
// capture in writes of up to BYTES (all at once by default) with MS between them, and closes the
// connection at the end. With --loop it waits for the next client and plays the capture again.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Options {
  int port = 0;
  long long chunk = 0;  // 0: the whole file in as few writes as the socket allows
  int pause_ms = 0;
  bool loop = false;
  const char* capture = nullptr;
};

int Usage() {
  std::fputs("usage: qib2-kiss-replay [--port N] [--chunk BYTES] [--pause-ms MS] [--loop] CAPTURE\n", stderr);
  return 2;
}

bool ParseNumber(const char* text, long long low, long long high, long long& value) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  value = v;
  return true;
}

// Sends the whole capture; false when the client went away first.
bool Play(int client, int file, long long size, const Options& options) {
  off_t offset = 0;
  while (offset < size) {
    const long long want = options.chunk > 0 ? std::min<long long>(options.chunk, size - offset) : size - offset;
    const ssize_t sent = sendfile(client, file, &offset, static_cast<std::size_t>(want));
    if (sent < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "qib2-kiss-replay: client gone after %lld bytes: %s\n", static_cast<long long>(offset),
                   std::strerror(errno));
      return false;
    }
    if (options.pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options.pause_ms));
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    long long value = 0;
    if (arg == "--loop") {
      options.loop = true;
    } else if (arg == "--port" && i + 1 < argc && ParseNumber(argv[i + 1], 0, 65535, value)) {
      options.port = static_cast<int>(value);
      ++i;
    } else if (arg == "--chunk" && i + 1 < argc && ParseNumber(argv[i + 1], 1, 1LL << 30, value)) {
      options.chunk = value;
      ++i;
    } else if (arg == "--pause-ms" && i + 1 < argc && ParseNumber(argv[i + 1], 0, 600000, value)) {
      options.pause_ms = static_cast<int>(value);
      ++i;
    } else if (!arg.starts_with("--") && options.capture == nullptr) {
      options.capture = argv[i];
    } else {
      return Usage();
    }
  }
  if (options.capture == nullptr) return Usage();

  const int file = open(options.capture, O_RDONLY | O_CLOEXEC);
  struct stat info = {};
  if (file < 0 || fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "qib2-kiss-replay: cannot read %s\n", options.capture);
    return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);  // a client that leaves early is reported, not fatal

  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(options.port));
  socklen_t length = sizeof address;
  if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(server, 1) != 0 ||
      getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "qib2-kiss-replay: cannot listen on 127.0.0.1:%d: %s\n", options.port, std::strerror(errno));
    return 1;
  }
  std::printf("listening on 127.0.0.1:%d\n", ntohs(address.sin_port));
  std::fflush(stdout);

  do {
    const int client = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "qib2-kiss-replay: accept failed: %s\n", std::strerror(errno));
      return 1;
    }
    // Small chunks go out as they are written, not gathered into larger segments.
    if (options.chunk > 0) setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const bool played = Play(client, file, info.st_size, options);
    close(client);
    if (!played && !options.loop) return 1;
  } while (options.loop);
  return 0;
}
