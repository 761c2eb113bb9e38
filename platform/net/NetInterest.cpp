/*
 * Decides per connection and object whether an update or channel-1 call goes out now, waits or is
 * dropped. Both ForUpdate and ForCall ask Exempt first, then turn the player's distance into an
 * interval and compare it with the time of the last send kept in the entry. Entries are created on
 * first use, and their start times lie so far back that the first send is due.
 */
#include "platform/net/NetInterest.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkIdentity.h"

namespace vk {

// With the default settings, an object at 230 m gives 1.0 * (230 - 60) / (400 - 60) = 0.5 s. A
// range of 0 means no limit, so everything past the full-rate distance gets farInterval.
float NetInterest::IntervalAt(float distance) const {
  const float nearD = std::max(0.0f, settings.fullRateDistance);
  if (distance <= nearD) return 0.0f;
  const float far = std::max(0.0f, settings.farInterval);
  if (!(settings.range > 0)) return far;
  if (distance > settings.range) return -1.0f;
  if (settings.range <= nearD) return 0.0f;
  return far * (distance - nearD) / (settings.range - nearD);
}

bool NetInterest::Exempt(const NetworkConnection& c, const NetworkIdentity& identity) const {
  if (!settings.enabled || c.IsLocal() || identity.AlwaysRelevant) return true;
  if (identity.OwnerConnectionId() == c.Id()) return true;
  return c.PlayerObject(0) == nullptr;  // no viewpoint yet: everything
}

// Call only after Exempt returned false, which guarantees the player object used here. A distance
// that is not finite falls back to the full rate.
float NetInterest::Interval(const NetworkConnection& c, const NetworkIdentity& identity) const {
  const Vector3 viewer = c.PlayerObject(0)->GetTransform().Position();
  const Vector3 at = identity.GetTransform().Position();
  const float d = (at - viewer).Magnitude();
  return std::isfinite(d) ? IntervalAt(d) : 0.0f;
}

NetInterest::Entry& NetInterest::EntryOf(const NetworkConnection& c, const NetworkIdentity& identity) {
  return views[c.Id()].entries[identity.NetId()];
}

NetInterest::Verdict NetInterest::ForUpdate(const NetworkConnection& c, const NetworkIdentity& identity, double now) {
  if (Exempt(c, identity)) {
    // A connection that had missed updates (it had a player then) catches up with a full state.
    if (!settings.enabled || views.empty()) return Verdict::Send;
    auto v = views.find(c.Id());
    if (v == views.end()) return Verdict::Send;
    auto e = v->second.entries.find(identity.NetId());
    if (e == v->second.entries.end()) return Verdict::Send;
    const bool owed = e->second.outOfRange;
    v->second.entries.erase(e);
    return owed ? Verdict::SendFull : Verdict::Send;
  }
  Entry& e = EntryOf(c, identity);
  const float interval = Interval(c, identity);
  if (interval < 0) {
    e.outOfRange = true;
    return Verdict::Skip;
  }
  if (e.outOfRange) {
    e.outOfRange = false;
    e.lastUpdate = now;
    // The full state covers whatever was held back, so the owed masks would only repeat it.
    e.owed.Clear();
    return Verdict::SendFull;
  }
  // The small tolerance keeps rounding in the clock from delaying a send by a whole step. With an
  // interval of 0.5 s and a last send at 10.0, 10.3 holds and 10.5 sends.
  if (now - e.lastUpdate + 1e-6 < interval) return Verdict::Hold;
  e.lastUpdate = now;
  return Verdict::Send;
}

// Calls have their own timer, so they do not use up the update's turn. One skipped out of range
// leaves outOfRange alone and so causes no full state later.
NetInterest::Verdict NetInterest::ForCall(const NetworkConnection& c, const NetworkIdentity& identity, double now) {
  if (Exempt(c, identity)) return Verdict::Send;
  const float interval = Interval(c, identity);
  if (interval < 0) return Verdict::Skip;
  Entry& e = EntryOf(c, identity);
  if (now - e.lastCall + 1e-6 < interval) return Verdict::Hold;
  e.lastCall = now;
  return Verdict::Send;
}

NetInterest::Owed& NetInterest::OwedTo(const NetworkConnection& c, const NetworkIdentity& identity) {
  return EntryOf(c, identity).owed;
}

// Unlike OwedTo, never creates an entry, so asking about an unknown pair leaves the table as it
// was.
NetInterest::Owed* NetInterest::FindOwed(const NetworkConnection& c, const NetworkIdentity& identity) {
  auto v = views.find(c.Id());
  if (v == views.end()) return nullptr;
  auto e = v->second.entries.find(identity.NetId());
  return e == v->second.entries.end() ? nullptr : &e->second.owed;
}

void NetInterest::ForgetObject(uint32_t netId) {
  for (auto& [id, view] : views) view.entries.erase(netId);
}

}  // namespace vk
