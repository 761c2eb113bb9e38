#pragma once
// The matchmaker's HTTP server: cpp-httplib's routing and request handling, with the connection
// handling a public service needs in front of it (docs/matchmaking.md, "Limits"):
//
//   - at most `maxConnectionsPerAddress` connections of one source address are served at once;
//     further ones get a 503 and are closed at once, without waiting for their request;
//   - a request must arrive whole within `requestSeconds` of its first byte, however slowly its
//     bytes trickle in (a slow-header client cannot hold a worker longer than that);
//   - a new connection must send its first byte within `firstByteSeconds`, and an idle kept-alive
//     connection is closed after `keepAliveSeconds`, after `keepAliveRequests` requests at most;
//   - writes give up after `writeSeconds`.
//
// Each connection is served by one worker of the pool, so a held connection costs a worker for at
// most requestSeconds (first byte + request) or keepAliveSeconds (idle).
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <httplib.h>

namespace vk {

struct ConnectionLimits {
  size_t maxConnectionsPerAddress = 8;
  double firstByteSeconds = 2;
  double requestSeconds = 5;
  double keepAliveSeconds = 2;
  size_t keepAliveRequests = 20;
  int backlog = 1024;
  double writeSeconds = 5;
};

class GuardedServer final : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits) : limits(limits) {}

  // Connections refused because their address had too many open (since start).
  uint64_t RefusedConnections() const;
  // After binding: lets the kernel queue this many connections waiting for accept. The library's
  // own queue of 5 drops connection attempts under a burst (the caller retries a second later).
  void WidenBacklog(int backlog);

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool Admit(const std::string& address);
  void Release(const std::string& address);

  ConnectionLimits limits;
  mutable std::mutex mutex;
  std::map<std::string, size_t> open;  // per source address, connections being served
  uint64_t refused = 0;
};

}  // namespace vk
