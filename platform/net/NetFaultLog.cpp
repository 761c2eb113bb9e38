/*
 * Counts log lines in windows of at least a second, each opened by the first Allow after the last
 * one ran out. Allow rolls the window, then charges the line to both budgets or to the suppressed
 * tally.
 */
#include "platform/net/NetFaultLog.h"

#include "platform/log/Log.h"

namespace vk {

void NetFaultLog::Roll(double now) {
  if (windowStart >= 0 && now - windowStart < 1.0) return;
  // Must come before windowStart is reset, because the summary measures its elapsed time from it.
  Summarise(now);
  windowStart = now;
  written = 0;
  perAddressWritten.clear();
}

bool NetFaultLog::Allow(uint32_t address, double now) {
  Roll(now);
  int& mine = perAddressWritten[address];
  if (mine >= perAddress || written >= overall) {
    ++suppressed;
    ++suppressedTotal;
    if (suppressedFrom.size() < 100000) suppressedFrom.insert(address);
    return false;
  }
  ++mine;
  ++written;
  return true;
}

void NetFaultLog::Summarise(double now) {
  if (suppressed == 0 || (windowStart >= 0 && now - windowStart < 1.0)) return;
  Log::Warning("Network faults: {} log lines suppressed in the last {:.1f} s (from {} addresses)", suppressed,
               windowStart >= 0 ? now - windowStart : 0.0, suppressedFrom.size());
  suppressed = 0;
  suppressedFrom.clear();
}

}  // namespace vk
