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

#include "app/matchmaker/MatchStore.h"
#include "app/matchmaker/PasswordHash.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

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
  // Wrong passwords allowed per match and minute before joins are refused for the rest of it.
  int maxFailedJoinsPerMinute = 5;
  size_t threads = 8;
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
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::function<uint64_t()> clock;
};

}  // namespace vk
