// vornik-matchmaker: the matchmaking service (docs/matchmaking.md).
//
//   vornik-matchmaker [--bind 127.0.0.1] [--port 443] [--secret S | env VORNIK_MATCHMAKER_SECRET]
//                     [--token-lifetime 60] [--match-lifetime 600] [--password-cost interactive]
//                     [--max-seconds 0] [--redis redis://HOST:PORT[/DB]]
//
// Prints one JSON line on standard output once it listens: {"listening":true,"address":A,"port":P}.
// Stops on SIGINT or SIGTERM (or after --max-seconds). Logs go to standard error.
#include <pthread.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/matchmaker/MatchmakerService.h"
#include "app/matchmaker/RedisMatchStore.h"
#include "platform/log/Log.h"
#include "platform/net/JoinToken.h"

int main(int argc, char** argv) {
  CLI::App app{"Vornik matchmaking service"};
  std::string bind = "127.0.0.1";
  int port = 443;
  std::string secret;
  std::string cost = "interactive";
  uint32_t tokenLifetime = 60, matchLifetime = 600;
  int maxSeconds = 0;
  size_t threads = 64;
  std::string redis;
  app.add_option("--bind", bind, "address to listen on");
  app.add_option("--port", port, "TCP port (0 = any free port)")->check(CLI::Range(0, 65535));
  app.add_option("--secret", secret, "token signing secret (default: $VORNIK_MATCHMAKER_SECRET, else random)");
  app.add_option("--token-lifetime", tokenLifetime, "seconds a join token stays valid")->check(CLI::Range(1, 3600));
  app.add_option("--match-lifetime", matchLifetime, "seconds a match lives without keepalive")
      ->check(CLI::Range(10, 86400));
  app.add_option("--password-cost", cost, "min | interactive | moderate");
  app.add_option("--threads", threads, "worker threads (one per connection being served)")->check(CLI::Range(1, 1024));
  app.add_option("--max-seconds", maxSeconds, "stop after this many seconds (0 = never)")->check(CLI::Range(0, 86400));
  app.add_option("--redis", redis,
                 "keep matches on this Redis server (redis://HOST:PORT[/DB]), shared with other instances");
  CLI11_PARSE(app, argc, argv);

  vk::MatchmakerConfig config;
  if (secret.empty())
    if (const char* env = std::getenv("VORNIK_MATCHMAKER_SECRET")) secret = env;
  if (secret.empty()) {
    // A fresh secret per run: tokens of an earlier run are worthless, and hosts of an earlier run
    // must create their matches again. Instances that share a store must be given one secret.
    uint8_t random[32];
    vk::RandomBytes(random, sizeof random);
    secret = vk::ToHex(random, sizeof random);
    vk::Log::Info("matchmaker: no secret configured, using a random one for this run");
  }
  config.secret = secret;
  config.tokenLifetimeSeconds = tokenLifetime;
  config.matchLifetimeSeconds = matchLifetime;
  config.threads = threads;
  if (!vk::ParsePasswordCost(cost, config.passwordCost)) {
    std::fprintf(stderr, "--password-cost must be min, interactive or moderate\n");
    return 2;
  }
  if (!vk::CryptoReady()) {
    std::fprintf(stderr, "libsodium cannot be initialised\n");
    return 1;
  }

  // Signals are taken by one thread that stops the server; every other thread blocks them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::shared_ptr<vk::MatchStore> store;
  if (redis.empty()) {
    store = std::make_shared<vk::InMemoryMatchStore>();
  } else {
    std::string why;
    store = vk::RedisMatchStore::Connect(redis, 10000, &why);
    if (!store) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
  }
  vk::MatchmakerService service(config, store);
  std::thread stopper([&] {
    int sig = 0;
    if (maxSeconds > 0) {
      timespec timeout{maxSeconds, 0};
      sigtimedwait(&signals, nullptr, &timeout);
    } else {
      sigwait(&signals, &sig);
    }
    service.Stop();
  });
  bool ok = service.Run(bind, port, [&](int bound) {
    std::printf("{\"listening\":true,\"address\":\"%s\",\"port\":%d}\n", bind.c_str(), bound);
    std::fflush(stdout);
    vk::Log::Info("matchmaker: listening on {}:{}", bind, bound);
  });
  if (!ok) {
    vk::Log::Error("matchmaker: cannot listen on {}:{}", bind, port);
    // The stopper waits for SIGTERM with sigwait: this wakes it, it does not kill it.
    pthread_kill(stopper.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
  }
  stopper.join();
  return ok ? 0 : 1;
}
