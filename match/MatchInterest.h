#pragma once
// Interest management for a play scene (docs/protocol.md, "Interest"): while the scene runs on a
// host, each remote connection hears about objects far from its player less often, and nothing
// beyond `Range`. Set once the server runs (also when it starts after the scene loaded); the
// settings the host had before come back when the scene goes. Objects every player must follow
// wherever he is (the match manager) carry NetworkIdentity::AlwaysRelevant.
#include "platform/core/TypeBuilder.h"
#include "platform/net/NetInterest.h"

namespace vk {

class MatchInterest : public Behaviour {
  VK_COMPONENT(MatchInterest, Behaviour)
 public:
  float FullRateDistance = 120.0f;  // metres: every update
  float Range = 600.0f;             // metres: nothing beyond
  float FarInterval = 1.0f;         // seconds between updates at the edge of the range

  static void Reflect(TypeBuilder<MatchInterest>& t) {
    t.Field("FullRateDistance", &MatchInterest::FullRateDistance)
        .Field("Range", &MatchInterest::Range)
        .Field("FarInterval", &MatchInterest::FarInterval);
  }
  void FrameUpdate() override;
  void OnDestroy() override;

 private:
  bool applied = false;
  NetInterestSettings before;
};

}  // namespace vk
