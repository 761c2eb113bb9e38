// The matchmaking service answering list requests for 1,000 matches under 50 concurrent clients
// (each with its own keep-alive connection), with matches in memory and on a Redis server, beside a bare cpp-httplib
// server answering the same list, already serialised, to the same clients. Reported: requests per second and the 99th
// percentile latency (ms) over every request of the run.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/matchmaker/MatchStore.h"
#include "app/matchmaker/MatchmakerService.h"
#include "app/matchmaker/RedisMatchStore.h"
#include "platform/log/Log.h"

namespace vk {
namespace {

constexpr int kMatches = 1000;
constexpr int kClients = 50;
constexpr int kRequestsPerClient = 40;
const char* kPath = "/v1/matches?page=0&pageSize=50&name=&filterOutPrivate=0";

template <typename Store>
void Fill(Store& store) {
  uint64_t now = static_cast<uint64_t>(std::time(nullptr));
  for (int i = 0; i < kMatches; ++i) {
    MatchRecord r;
    r.id = 1000 + static_cast<uint64_t>(i);
    r.name = "match " + std::to_string(i);
    r.maxSize = 8;
    r.address = "127.0.0.1";
    r.port = static_cast<uint16_t>(20000 + i);
    r.createdAt = now;
    r.lastSeen = now + 3600;  // never stale during the run
    store.Insert(r);
  }
}

std::shared_ptr<InMemoryMatchStore> FilledStore() {
  auto store = std::make_shared<InMemoryMatchStore>(kMatches + 10);
  Fill(*store);
  return store;
}

extern "C" char** environ;

// A redis-server of the bench's own on a free loopback port, stopped at the end.
struct RedisProcess {
  RedisProcess() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bool bound = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                 getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    close(s);
    if (!bound) return;  // pid stays -1: the benchmark reports that redis did not start
    port = ntohs(a.sin_port);
    std::string p = std::to_string(port);
    std::vector<std::string> args{"/usr/bin/redis-server",
                                  "--port",
                                  p,
                                  "--bind",
                                  "127.0.0.1",
                                  "--save",
                                  "",
                                  "--appendonly",
                                  "no",
                                  "--loglevel",
                                  "warning"};
    std::vector<char*> argv;
    for (auto& x : args) argv.push_back(x.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
  }
  ~RedisProcess() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port); }
  pid_t pid = -1;
  int port = 0;
};

// Runs kClients threads of kRequestsPerClient list requests against `port`; sets the counters.
void Load(benchmark::State& state, int port, const std::string& path) {
  std::vector<double> latencies;
  size_t failures = 0;
  double seconds = 0;
  for (auto _ : state) {
    std::vector<std::vector<double>> perClient(kClients);
    std::atomic<size_t> failed{0};
    std::atomic<int> connected{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c)
      threads.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        // Connect (one untimed request) one client at a time, so that the listen backlog is not
        // what is measured; then everyone starts together.
        while (connected.load() != c) std::this_thread::yield();
        if (auto r = client.Get(path); !r) ++failed;
        ++connected;
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < kRequestsPerClient; ++i) {
          auto t0 = std::chrono::steady_clock::now();
          auto res = client.Get(path);
          auto t1 = std::chrono::steady_clock::now();
          if (!res || res->status != 200) ++failed;
          perClient[c].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
      });
    while (connected.load() != kClients) std::this_thread::yield();
    auto start = std::chrono::steady_clock::now();
    go = true;
    for (auto& t : threads) t.join();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& v : perClient) latencies.insert(latencies.end(), v.begin(), v.end());
    failures += failed;
  }
  std::sort(latencies.begin(), latencies.end());
  double p99 = latencies.empty() ? 0 : latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
  state.counters["requests_per_s"] = static_cast<double>(latencies.size()) / std::max(seconds, 1e-9);
  state.counters["p99_ms"] = p99;
  state.counters["failed"] = static_cast<double>(failures);
}

void BM_MatchmakerList_InMemory(benchmark::State& state) {
  Log::SetMinimumLevel(LogLevel::Warning);  // one log line per request would be measured too
  MatchmakerConfig config;
  config.secret = "bench";
  config.threads = kClients;
  // The 50 clients stand for 50 players on 50 machines: here they all come from loopback.
  config.connections.maxConnectionsPerAddress = kClients;
  MatchmakerService service(config, FilledStore());
  int port = service.Start("127.0.0.1", 0);
  if (port <= 0) {
    state.SkipWithError("the service did not start");
    return;
  }
  Load(state, port, kPath);
  service.Stop();
}

void BM_MatchmakerList_Redis(benchmark::State& state) {
  Log::SetMinimumLevel(LogLevel::Warning);
  RedisProcess redis;
  std::shared_ptr<RedisMatchStore> store;
  for (int i = 0; i < 200 && !store && redis.pid > 0; ++i) {
    store = RedisMatchStore::Connect(redis.Url(), kMatches + 10);
    if (!store) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!store) {
    state.SkipWithError("redis-server did not start");
    return;
  }
  Fill(*store);
  MatchmakerConfig config;
  config.secret = "bench";
  config.threads = kClients;
  config.connections.maxConnectionsPerAddress = kClients;
  MatchmakerService service(config, store);
  int port = service.Start("127.0.0.1", 0);
  if (port <= 0) {
    state.SkipWithError("the service did not start");
    return;
  }
  Load(state, port, kPath);
  service.Stop();
}

// The bare library: the same 50-entry answer, serialised once, served from a fixed string. With
// `nodelay` the server's socket sends without waiting for the previous segment's acknowledgement
// (the library's default waits: header and body go out as two writes).
void BareList(benchmark::State& state, bool nodelay) {
  MatchmakerConfig config;
  config.secret = "bench";
  config.threads = 2;
  std::string body;
  {
    MatchmakerService service(config, FilledStore());
    int port = service.Start("127.0.0.1", 0);
    httplib::Client c("127.0.0.1", port);
    auto res = c.Get(kPath);
    if (res) body = res->body;
    service.Stop();
  }
  if (body.empty()) {
    state.SkipWithError("no list to serve");
    return;
  }
  httplib::Server server;
  server.set_tcp_nodelay(nodelay);
  server.new_task_queue = [] { return new httplib::ThreadPool(kClients); };
  server.Get("/v1/matches",
             [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serve([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Load(state, port, kPath);
  server.stop();
  serve.join();
}

void BM_BareHttplib_FixedList(benchmark::State& state) { BareList(state, false); }

BENCHMARK(BM_MatchmakerList_InMemory)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MatchmakerList_Redis)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareHttplib_FixedList)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vk
