#pragma once
// The matchmaking service: a directory of matches over HTTP and JSON (docs/matchmaking.md).
// Hosts create and destroy matches; clients list them and join, which checks the password, takes
// a seat and answers with the host's address and a signed, short-lived join token.
//
// Secrets: passwords are hashed on arrival and never logged; host keys are kept as hashes; the
// service secret and the per-match keys derived from it never appear in a log line. The request
// log names the method, the route and the status only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/matchmaker/AddressRateLimiter.h"
#include "app/matchmaker/GuardedServer.h"
#include "app/matchmaker/MatchStore.h"
#include "app/matchmaker/PasswordHash.h"

namespace vk {

struct MatchmakerConfig {
  // Signs join tokens (through per-match keys). Instances sharing a store must share it.
  std::string secret;
  uint32_t tokenLifetimeSeconds = 60;
  // A match not refreshed (create or keepalive) for this long is dropped.
  uint32_t matchLifetimeSeconds = 600;
  int maxMatchSize = 64;
  size_t maxBodyBytes = 16 * 1024;
  PasswordCost passwordCost = PasswordCost::Interactive;
  // Wrong passwords allowed per match and caller address and minute; that caller's joins of that
  // match are refused for the rest of the minute (other callers are not affected).
  int maxFailedJoinsPerMinute = 5;
  // Workers serving connections; each held connection takes one (see GuardedServer.h).
  size_t threads = 64;
  ConnectionLimits connections;
  // Per source address: creates per minute and live matches; joins per minute, and seats handed
  // out but not yet in use at the host, per match.
  int maxCreatesPerAddressPerMinute = 10;
  size_t maxMatchesPerAddress = 8;
  int maxJoinsPerAddressPerMinute = 30;
  int maxPendingSeatsPerAddress = 2;
};

class MatchmakerService {
 public:
  MatchmakerService(MatchmakerConfig config, std::shared_ptr<MatchStore> store);
  ~MatchmakerService();
  MatchmakerService(const MatchmakerService&) = delete;
  MatchmakerService& operator=(const MatchmakerService&) = delete;

  // Binds (port 0 = any) and serves on a background thread. Returns the bound port, or 0.
  int Start(const std::string& bindAddress, int port);
  // Serves on the calling thread until Stop (from another thread or a signal handler's thread).
  bool Run(const std::string& bindAddress, int port, const std::function<void(int port)>& onListening);
  void Stop();
  bool Running() const;

  MatchStore& Store() { return *store; }
  // Seconds since the Unix epoch; replaceable for tests.
  void SetClock(std::function<uint64_t()> now) { clock = std::move(now); }

 private:
  void Routes();
  void Create(const httplib::Request& req, httplib::Response& res);
  void List(const httplib::Request& req, httplib::Response& res);
  void Join(const httplib::Request& req, httplib::Response& res);
  void Destroy(const httplib::Request& req, httplib::Response& res);
  void Drop(const httplib::Request& req, httplib::Response& res);
  void Keepalive(const httplib::Request& req, httplib::Response& res);
  bool HostKeyMatches(const MatchRecord& m, const httplib::Request& req) const;
  uint64_t Now() const { return clock(); }
  void Sweep();

  MatchmakerConfig config;
  std::shared_ptr<MatchStore> store;
  std::unique_ptr<GuardedServer> server;
  AddressRateLimiter createLimiter;
  AddressRateLimiter joinLimiter;
  std::thread thread;
  std::function<uint64_t()> clock;
};

}  // namespace vk
