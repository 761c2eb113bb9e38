#pragma once
// Counts requests per source address in fixed windows: at most `limit` per `windowSeconds`. The
// table is bounded: when it holds `maxAddresses`, windows that have passed are dropped, and if it
// is still full the oldest window goes (an attacker with that many addresses resets only their
// own oldest counters). Thread-safe.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace vk {

class AddressRateLimiter {
 public:
  AddressRateLimiter(int limit, uint64_t windowSeconds, size_t maxAddresses = 65536)
      : limit(limit), windowSeconds(windowSeconds), maxAddresses(maxAddresses) {}

  // Counts one request of `address` at `now` (Unix seconds); false when it is over the limit.
  bool Allow(const std::string& address, uint64_t now);

 private:
  struct Window {
    uint64_t start = 0;
    int count = 0;
  };
  void Prune(uint64_t now);

  int limit;
  uint64_t windowSeconds;
  size_t maxAddresses;
  std::mutex mutex;
  std::map<std::string, Window> windows;
};

}  // namespace vk
