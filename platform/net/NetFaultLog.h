#pragma once
// NetFaultLog: a budget for the log lines that remote peers can cause (refused connections,
// dropped messages, closed offenders), so that peers reconnecting in a loop cannot flood the log.
// Per source address at most `perAddress` lines per second, overall at most `overall` per second;
// what goes over is counted, and one summary line per second says how much was left out and from
// how many addresses:
//   "Network faults: 1234 log lines suppressed in the last 1.0 s (from 3 addresses)"
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace vk {

class NetFaultLog {
 public:
  explicit NetFaultLog(int perAddress = 5, int overall = 20) : perAddress(perAddress), overall(overall) {}

  // True when a line about `address` may be written at `now` (seconds); counts it either way.
  bool Allow(uint32_t address, double now);
  // Writes the summary line when lines were suppressed and a second has passed; call once a frame.
  void Summarise(double now);
  uint64_t SuppressedTotal() const { return suppressedTotal; }

 private:
  void Roll(double now);

  int perAddress, overall;
  double windowStart = -1;
  int written = 0;
  std::unordered_map<uint32_t, int> perAddressWritten;
  uint64_t suppressed = 0, suppressedTotal = 0;
  std::unordered_set<uint32_t> suppressedFrom;
};

}  // namespace vk
