/*
 * Keeps one failure record per address and turns repeated failures into timed refusals.
 * RecordFailure creates and advances records, and BackedOff only reads them.
 */
#include "platform/net/NetAdmission.h"

#include <algorithm>

namespace vk {

bool NetAdmission::BackedOff(uint32_t address, double now) const {
  auto it = records.find(address);
  return it != records.end() && now < it->second.until;
}

bool NetAdmission::RecordFailure(uint32_t address, double now, double* backoffSeconds) {
  // Pruning comes before operator[], which inserts, so the reference taken next cannot be erased
  // by it.
  if (records.size() >= settings.maxAddresses && !records.count(address)) Prune(now);
  Record& r = records[address];
  r.lastSeen = now;
  if (now - r.windowStart > settings.window) {
    r.windowStart = now;
    r.failures = 0;
    if (now - r.until > settings.window) r.lastBackoff = 0;  // a quiet spell forgives earlier back-offs
  }
  if (now < r.until) return false;  // already backed off
  if (++r.failures < settings.failuresBeforeBackoff) return false;
  // With the default settings successive back-offs last 2, 4, 8, 16, 32 and then 60 seconds, as 64
  // is cut to the maximum.
  double length = r.lastBackoff > 0 ? std::min(settings.maxBackoff, r.lastBackoff * 2) : settings.firstBackoff;
  r.lastBackoff = length;
  r.until = now + length;
  r.failures = 0;
  r.windowStart = now;
  if (backoffSeconds) *backoffSeconds = length;
  return true;
}

void NetAdmission::Prune(double now) {
  // Drops records whose back-off has ended and whose last failure is older than the window.
  for (auto it = records.begin(); it != records.end();)
    it = now >= it->second.until && now - it->second.lastSeen > settings.window ? records.erase(it) : std::next(it);
  if (records.size() < settings.maxAddresses) return;
  auto oldest = std::min_element(records.begin(), records.end(),
                                 [](const auto& a, const auto& b) { return a.second.lastSeen < b.second.lastSeen; });
  records.erase(oldest);
}

}  // namespace vk
