/*
 * One mutex guards the window table. Allow finds or opens the caller's window and calls Prune,
 * with the lock already held, only when a new address meets a full table.
 */
#include "app/matchmaker/AddressRateLimiter.h"

#include <algorithm>

namespace vk {

bool AddressRateLimiter::Allow(const std::string& address, uint64_t now) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = windows.find(address);
  if (it == windows.end()) {
    if (windows.size() >= maxAddresses) Prune(now);
    it = windows.emplace(address, Window{now, 0}).first;
  }
  Window& w = it->second;
  // The first test restarts the window if the clock stepped back, where the unsigned subtraction
  // would wrap.
  if (now < w.start || now - w.start >= windowSeconds) w = Window{now, 0};
  if (w.count >= limit) return false;
  ++w.count;
  return true;
}

void AddressRateLimiter::Prune(uint64_t now) {
  std::erase_if(windows, [&](const auto& e) { return now < e.second.start || now - e.second.start >= windowSeconds; });
  if (windows.size() < maxAddresses) return;
  auto oldest = std::min_element(windows.begin(), windows.end(),
                                 [](const auto& a, const auto& b) { return a.second.start < b.second.start; });
  windows.erase(oldest);
}

}  // namespace vk
