#pragma once
// NetAdmission: who may start a handshake with a server. Two things, both keyed by the source
// address (IPv4, network order):
//  - back-off: an address whose handshakes keep failing (no Hello in time, a first packet that is
//    not a valid Hello, a missing or bad join token) is refused outright for a while, doubling
//    with each new run of failures up to a ceiling; a successful handshake clears its record;
//  - the numbers that the server checks against its caps of half-open connections (connections
//    that have not been welcomed yet, or were refused and are leaving) come from the connection
//    table; this class only keeps the failure records.
// The table is bounded: past maxAddresses records, the ones that no longer matter are dropped,
// then the oldest.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace vk {

struct NetBackoffSettings {
  int failuresBeforeBackoff = 5;  // failures within `window` seconds that start a back-off
  double window = 30.0;
  double firstBackoff = 2.0;      // seconds; doubles with each back-off that follows within `window`
  double maxBackoff = 60.0;
  size_t maxAddresses = 4096;
};

class NetAdmission {
 public:
  void Configure(const NetBackoffSettings& s) { settings = s; }
  void Clear() { records.clear(); }

  // True while `address` is backed off at `now` (seconds, any monotonic clock).
  bool BackedOff(uint32_t address, double now) const;
  // Records a failed handshake; true when this failure starts a back-off (the caller logs it).
  bool RecordFailure(uint32_t address, double now, double* backoffSeconds = nullptr);
  void RecordSuccess(uint32_t address) { records.erase(address); }
  size_t Tracked() const { return records.size(); }

 private:
  struct Record {
    double windowStart = 0;
    int failures = 0;
    double until = 0;     // backed off before this time
    double lastBackoff = 0;
    double lastSeen = 0;
  };
  void Prune(double now);

  NetBackoffSettings settings;
  std::unordered_map<uint32_t, Record> records;
};

}  // namespace vk
