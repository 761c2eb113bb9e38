#pragma once
// NetInterest: which networked objects a connection hears about, and how often (docs/protocol.md,
// "Interest"). Internal to the networking layer; the game sets the settings on the NetworkSystem.
//
// For each remote connection with a player object, the distance from that player to an object
// decides:
//   - within fullRateDistance: every variable update and every channel-1 call;
//   - out to range: updates and channel-1 calls at most once per interval, the interval growing
//     linearly from 0 at fullRateDistance to farInterval at range; changes in between are not lost
//     (the next update carries every variable changed since the last one this connection got);
//   - beyond range: neither; when the object comes back into range the connection first gets its
//     full state (an update with every bit set).
// Exempt (always at full rate): objects marked AlwaysRelevant, objects the connection owns, and
// everything for a connection that has no player yet, for the host's own local client, or when
// interest is off. Spawns, destroys, owner changes and reliable calls are never held back.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vk {

class NetworkConnection;
class NetworkIdentity;

struct NetInterestSettings {
  bool enabled = false;            // off: every object to every connection at the full rate
  float fullRateDistance = 60.0f;  // metres
  float range = 400.0f;            // metres; 0 = no limit (beyond fullRateDistance: farInterval)
  float farInterval = 1.0f;        // seconds between updates at the edge of range
};

class NetInterest {
 public:
  void Configure(const NetInterestSettings& s) { settings = s; }
  const NetInterestSettings& Settings() const { return settings; }

  enum class Verdict : uint8_t {
    Send,      // due now: send (for an update, what changed since the last one sent)
    SendFull,  // came (back) into range: send the full state
    Hold,      // in range but not due yet: keep what changed for later
    Skip,      // out of range: nothing
  };
  // Variable updates (every send interval) and channel-1 calls; `now` is game time. A verdict of
  // Send or SendFull counts as sent.
  Verdict ForUpdate(const NetworkConnection& c, const NetworkIdentity& identity, double now);
  Verdict ForCall(const NetworkConnection& c, const NetworkIdentity& identity, double now);

  // What held updates still owe a connection: dirty masks and own-data flags by behaviour index.
  struct Owed {
    std::vector<uint32_t> masks;
    std::vector<bool> custom;
    bool Any() const {
      for (uint32_t m : masks)
        if (m) return true;
      for (bool b : custom)
        if (b) return true;
      return false;
    }
    void Clear() {
      masks.clear();
      custom.clear();
    }
  };
  Owed& OwedTo(const NetworkConnection& c, const NetworkIdentity& identity);
  Owed* FindOwed(const NetworkConnection& c, const NetworkIdentity& identity);

  void ForgetConnection(int connectionId) { views.erase(connectionId); }
  void ForgetObject(uint32_t netId);
  void Clear() { views.clear(); }

  // The interval for an object at this distance; negative beyond range.
  float IntervalAt(float distance) const;

 private:
  struct Entry {
    double lastUpdate = -1e9;
    double lastCall = -1e9;
    bool outOfRange = false;  // missed updates while beyond range: owes a full state
    Owed owed;
  };
  struct View {
    std::unordered_map<uint32_t, Entry> entries;  // by instance id
  };
  // Exempt, or the interval (negative: out of range).
  bool Exempt(const NetworkConnection& c, const NetworkIdentity& identity) const;
  float Interval(const NetworkConnection& c, const NetworkIdentity& identity) const;
  Entry& EntryOf(const NetworkConnection& c, const NetworkIdentity& identity);

  NetInterestSettings settings;
  std::unordered_map<int, View> views;  // by connection id
};

}  // namespace vk
