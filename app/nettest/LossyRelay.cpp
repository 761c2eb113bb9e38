// vornik-lossyrelay: a UDP relay on loopback that loses and delays datagrams, for testing the
// networking layer over a bad mobile network between real processes.
//
//   vornik-lossyrelay --target-port P [--listen-port 0] [--loss 0.2] [--delay-ms 200] [--jitter-ms 0]
//                     [--seed 1] [--max-seconds 120]
//
// Clients send to 127.0.0.1:<listen port>; each client address gets its own socket towards
// 127.0.0.1:P, so the server sees one peer per client. Every datagram, in each direction, is lost
// with probability --loss, else delivered after --delay-ms ± --jitter-ms (one way). Prints
// {"listening":true,"port":N} once bound; stops after --max-seconds or on end of its input.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <queue>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Pending {
  Clock::time_point due;
  int fd;
  sockaddr_in to;
  std::vector<uint8_t> bytes;
  bool operator>(const Pending& o) const { return due > o.due; }
};

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int BoundSocket(uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = Loopback(port);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Lossy UDP relay on loopback"};
  int listenPort = 0, targetPort = 0, delayMs = 200, jitterMs = 0;
  double loss = 0.2, maxSeconds = 120;
  unsigned seed = 1;
  app.add_option("--listen-port", listenPort)->check(CLI::Range(0, 65535));
  app.add_option("--target-port", targetPort)->required()->check(CLI::Range(1, 65535));
  app.add_option("--loss", loss)->check(CLI::Range(0.0, 1.0));
  app.add_option("--delay-ms", delayMs)->check(CLI::Range(0, 10000));
  app.add_option("--jitter-ms", jitterMs)->check(CLI::Range(0, 10000));
  app.add_option("--seed", seed);
  app.add_option("--max-seconds", maxSeconds)->check(CLI::Range(1.0, 3600.0));
  CLI11_PARSE(app, argc, argv);

  int front = BoundSocket(static_cast<uint16_t>(listenPort));
  if (front < 0) return 1;
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  getsockname(front, reinterpret_cast<sockaddr*>(&bound), &len);
  std::printf("{\"listening\":true,\"port\":%d}\n", ntohs(bound.sin_port));
  std::fflush(stdout);

  const sockaddr_in target = Loopback(static_cast<uint16_t>(targetPort));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> chance(0, 1);
  std::uniform_int_distribution<int> jitter(-jitterMs, jitterMs);
  std::map<uint64_t, int> backOf;                 // client address -> its socket towards the target
  std::map<int, sockaddr_in> clientOf;            // that socket -> the client
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> queue;
  auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(maxSeconds));
  auto relay = [&](int fd, const sockaddr_in& to, const uint8_t* data, size_t size) {
    if (chance(rng) < loss) return;
    int ms = std::max(0, delayMs + jitter(rng));
    queue.push(Pending{Clock::now() + std::chrono::milliseconds(ms), fd, to, std::vector<uint8_t>(data, data + size)});
  };

  uint8_t buf[65536];
  while (Clock::now() < end) {
    std::vector<pollfd> fds{{front, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (auto& [fd, client] : clientOf) fds.push_back({fd, POLLIN, 0});
    int wait = 5;
    if (!queue.empty())
      wait = static_cast<int>(std::clamp<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(queue.top().due - Clock::now()).count(), 0, 5));
    poll(fds.data(), fds.size(), wait);
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) break;
    }
    if (fds[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      ssize_t n = recvfrom(front, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n > 0) {
        uint64_t key = (static_cast<uint64_t>(from.sin_addr.s_addr) << 16) | from.sin_port;
        auto it = backOf.find(key);
        if (it == backOf.end()) {
          int back = BoundSocket(0);
          if (back >= 0) {
            it = backOf.emplace(key, back).first;
            clientOf[back] = from;
          }
        }
        if (it != backOf.end()) relay(it->second, target, buf, static_cast<size_t>(n));
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
      if (n > 0) relay(front, clientOf[fds[i].fd], buf, static_cast<size_t>(n));
    }
    auto now = Clock::now();
    while (!queue.empty() && queue.top().due <= now) {
      const Pending& p = queue.top();
      sendto(p.fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
      queue.pop();
    }
  }
  return 0;
}
