#pragma once
// Helpers for end-to-end tests on loopback: a port that is free right now, and waiting for the
// matchmaking client's answers.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/net/MatchmakerClient.h"

namespace vk::test {

// A loopback port free at this moment for sockets of `type` (SOCK_DGRAM or SOCK_STREAM); 0 when
// none could be had. A process started just after binds it.
inline int FreeLoopbackPort(int type) {
  int s = socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bool bound = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
               getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  if (s >= 0) close(s);
  return bound ? ntohs(a.sin_port) : 0;
}

// Runs the client's answered callbacks until `done()` holds or the time is up; true if it held.
template <typename Done>
bool PollUntil(MatchmakerClient& mm, Done done, double seconds = 5.0) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < until) {
    mm.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace vk::test
