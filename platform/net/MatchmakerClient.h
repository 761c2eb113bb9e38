#pragma once
// MatchmakerClient: the client of the matchmaking service (HTTP + JSON, docs/matchmaking.md).
// Requests run on one worker thread, in the order they were made; their callbacks run on the
// thread that calls Poll (the main thread: the NetworkSystem polls it in DispatchMessages).
// Destroying the client abandons pending requests: their callbacks are never called.
//
// Every answer is checked before use: a missing field, a wrong type or an unreachable service is a
// failed request with the reason in `info`, never an exception or a crash.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/MatchTypes.h"

namespace vk {

class MatchmakerClient {
 public:
  using MatchCallback = std::function<void(bool success, const std::string& info, const MatchInfo& match)>;
  using ListCallback =
      std::function<void(bool success, const std::string& info, const std::vector<MatchSummary>& matches)>;
  using BasicCallback = std::function<void(bool success, const std::string& info)>;

  // endpoint: "http://host:port" (https works too: the Debian cpp-httplib is built with OpenSSL).
  explicit MatchmakerClient(std::string endpoint);
  ~MatchmakerClient();
  MatchmakerClient(const MatchmakerClient&) = delete;
  MatchmakerClient& operator=(const MatchmakerClient&) = delete;

  const std::string& Endpoint() const { return endpoint; }
  void SetTimeouts(int connectSeconds, int readSeconds);

  void CreateMatch(const CreateMatchRequest& request, MatchCallback done);
  // pageSize is clamped to 1..100 by the service.
  void ListMatches(int page, int pageSize, const std::string& nameFilter, bool filterOutPrivate,
                   ListCallback done);
  void JoinMatch(uint64_t networkId, const std::string& password, MatchCallback done);
  void DestroyMatch(uint64_t networkId, const std::string& hostKey, BasicCallback done);
  // A joined client gives its seat back (its join token identifies the seat).
  void DropConnection(uint64_t networkId, const std::string& joinToken, BasicCallback done);
  // The host refreshes its match: real port, players present, and the seats in use (the nonces, in
  // hex, of the join tokens its connections presented), so that the service releases seats whose
  // tokens were never used. Keeps the match from expiring.
  void Keepalive(uint64_t networkId, const std::string& hostKey, uint16_t port, int currentSize,
                 BasicCallback done, const std::vector<std::string>& seatsInUse = {});

  // Runs the callbacks of finished requests. Returns how many ran.
  int Poll();
  // Requests not yet answered through Poll.
  size_t Pending() const;

  // Parsers of the service's answers (public for tests and the fuzz target).
  static bool ParseMatchInfo(const std::string& body, MatchInfo& out, std::string& error);
  static bool ParseMatchList(const std::string& body, std::vector<MatchSummary>& out, std::string& error);

 private:
  struct HttpResult {
    int status = 0;  // 0 = no answer
    std::string body;
    std::string error;
  };
  enum class Method { Get, Post, Delete };
  HttpResult Request(Method method, const std::string& path, const std::string& body,
                     const std::string& hostKey) const;
  void Enqueue(std::function<std::function<void()>()> job);
  void Run();
  static std::string FailureText(const HttpResult& r);

  std::string endpoint;
  int connectTimeout = 3;
  int readTimeout = 5;

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<std::function<void()>()>> jobs;
  std::deque<std::function<void()>> finished;
  size_t inFlight = 0;
  bool stopping = false;
  std::thread worker;
};

}  // namespace vk
