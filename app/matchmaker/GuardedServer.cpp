/*
 * Serves one accepted connection from admission to close. process_and_close_socket counts the
 * connection against its source address, then alternates between waiting for a request's first
 * byte and letting the library parse and answer it through a GuardedStream. The stream polls
 * against deadlines instead of blocking, and watches the listening socket so that a stop ends its
 * waits. Admit and Release must pair up, since together they keep the per-address count.
 */
#include "app/matchmaker/GuardedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vk {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Milliseconds left until `deadline`, at least 0.
int MsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The upper clamp keeps the value within int before the cast.
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Waits until `sock` has `events` or `deadline` passes, in slices so that a stopping server is
// noticed; false on timeout, error or stop.
bool WaitFor(socket_t sock, short events, Clock::time_point deadline, const std::atomic<socket_t>& listening) {
  // The library invalidates its listening socket on stop, so a wait ends within about one 100 ms
  // slice.
  while (listening != INVALID_SOCKET) {
    int ms = std::min(MsUntil(deadline), 100);
    pollfd p{sock, events, 0};
    int n = poll(&p, 1, ms);
    // A hang-up or error counts as ready, so the recv or send that follows runs and reports it.
    if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (n < 0 && errno != EINTR) return false;
    if (MsUntil(deadline) == 0) return false;
  }
  return false;
}

std::string AddressOf(const sockaddr_storage& a, int* port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    if (port) *port = ntohs(v4->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    if (port) *port = ntohs(v6->sin6_port);
  }
  return text;
}

// One connection as cpp-httplib's request handling sees it: reads are buffered and bounded by the
// current request's deadline, writes by the write timeout.
class GuardedStream final : public httplib::Stream {
 public:
  GuardedStream(socket_t sock, const std::atomic<socket_t>& listening, double writeSeconds)
      : sock(sock), listening(listening), writeSeconds(writeSeconds) {}

  // Sets one deadline for all reads of the request; arriving bytes do not extend it.
  void StartRequest(double seconds) { deadline = After(seconds); }
  bool HasBuffered() const { return begin < end; }

  bool is_readable() const override { return HasBuffered() || WaitFor(sock, POLLIN, deadline, listening); }
  bool is_writable() const override { return WaitFor(sock, POLLOUT, After(writeSeconds), listening); }

  ssize_t read(char* ptr, size_t size) override {
    if (!HasBuffered()) {
      if (!WaitFor(sock, POLLIN, deadline, listening)) return -1;
      // One recv may take in more than the caller asked for, even the start of the next request;
      // the surplus stays in the buffer for later reads.
      ssize_t n = recv(sock, buffer, sizeof buffer, 0);
      if (n <= 0) return n;
      begin = 0;
      end = static_cast<size_t>(n);
    }
    size_t n = std::min(size, end - begin);
    std::memcpy(ptr, buffer + begin, n);
    begin += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    // One deadline covers the whole write, however many partial sends it takes.
    Clock::time_point until = After(writeSeconds);
    size_t done = 0;
    while (done < size) {
      if (!WaitFor(sock, POLLOUT, until, listening)) return -1;
      // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which by
      // default ends the process.
      ssize_t n = send(sock, ptr + done, size - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = AddressOf(a, &port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = AddressOf(a, &port);
  }
  socket_t socket() const override { return sock; }

 private:
  socket_t sock;
  // A reference, not a copy, so that the stream sees the value change when the server stops.
  const std::atomic<socket_t>& listening;
  double writeSeconds;
  // Starts expired: before StartRequest, a read succeeds only if bytes are already waiting.
  Clock::time_point deadline = Clock::now();
  char buffer[4096];
  size_t begin = 0, end = 0;
};

void CloseSocket(socket_t sock) {
  shutdown(sock, SHUT_RDWR);
  close(sock);
}

}  // namespace

uint64_t GuardedServer::RefusedConnections() const {
  std::lock_guard<std::mutex> lock(mutex);
  return refused;
}

void GuardedServer::WidenBacklog(int backlog) {
  socket_t sock = svr_sock_;
  // listen() on a listening socket only changes the length of its queue.
  if (sock != INVALID_SOCKET) ::listen(sock, backlog);
}

bool GuardedServer::Admit(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex);
  // A new address starts at zero here, and Release erases the entry once its count is back to
  // zero.
  size_t& n = open[address];
  if (n >= limits.maxConnectionsPerAddress) {
    ++refused;
    return false;
  }
  ++n;
  return true;
}

void GuardedServer::Release(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = open.find(address);
  if (it != open.end() && --it->second == 0) open.erase(it);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  GuardedStream stream(sock, svr_sock_, limits.writeSeconds);
  std::string address;
  int port = 0;
  stream.get_remote_ip_and_port(address, port);
  if (!Admit(address)) {
    // Answered without reading the request: nothing this connection sends is waited for.
    static const std::string kBody = R"({"success":false,"extendedInfo":"too many connections from this address"})";
    static const std::string kBusy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nConnection: close\r\n"
        "Content-Length: " + std::to_string(kBody.size()) + "\r\n\r\n" + kBody;
    (void)!send(sock, kBusy.data(), kBusy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    CloseSocket(sock);
    // No Release on this path, because Admit did not count the refused connection.
    return true;
  }
  bool ok = true;
  double wait = limits.firstByteSeconds;
  // At least one request is served even if the setting is 0.
  for (size_t left = std::max<size_t>(1, limits.keepAliveRequests); left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    // The next request's first byte, then the whole request within its own deadline.
    if (!stream.HasBuffered() && !WaitFor(sock, POLLIN, After(wait), svr_sock_)) break;
    stream.StartRequest(limits.requestSeconds);
    bool closed = false;
    // On the last permitted request, left == 1 tells the library to close the connection after the
    // answer.
    ok = process_request(stream, left == 1, closed, nullptr);
    if (!ok || closed) break;
    // firstByteSeconds applies to the first request only; later waits use the idle limit.
    wait = limits.keepAliveSeconds;
  }
  // Both breaks and the normal end of the loop arrive here, so the address gets its slot back.
  CloseSocket(sock);
  Release(address);
  return ok;
}

}  // namespace vk
