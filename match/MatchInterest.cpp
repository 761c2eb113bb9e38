/*
 * Installs the scene's interest settings once the server is active and restores the earlier ones
 * on destruction.
 */
#include "match/MatchInterest.h"

#include <algorithm>

#include "platform/core/World.h"
#include "platform/net/NetworkSystem.h"

namespace vk {

void MatchInterest::FrameUpdate() {
  if (applied) return;
  NetworkSystem* net = GetWorld().GetSystem<NetworkSystem>();
  if (!net || !net->ServerActive()) return;
  // Must be read before SetInterest overwrites it; the applied flag keeps later frames from saving
  // the scene's own settings here.
  before = net->Interest();
  NetInterestSettings s;
  s.enabled = true;
  s.fullRateDistance = std::max(0.0f, FullRateDistance);
  s.range = std::max(0.0f, Range);
  s.farInterval = std::max(0.0f, FarInterval);
  net->SetInterest(s);
  applied = true;
}

void MatchInterest::OnDestroy() {
  if (!applied) return;
  if (NetworkSystem* net = GetWorld().GetSystem<NetworkSystem>()) net->SetInterest(before);
  applied = false;
}

}  // namespace vk
