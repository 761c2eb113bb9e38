#pragma once
// A one-line match status for the HUD, written into the Text on the same object every frame: the
// countdown before the battle, then the players alive, the local player's hit points and what the
// play area does (waiting, closing in, final), so that a player sees the zone coming and hurting.
#include <string>

#include "platform/core/TypeBuilder.h"

namespace vk {

class NetworkGameplayManager;
class CharacterSystem;

class MatchStatusText : public Behaviour {
  VK_COMPONENT(MatchStatusText, Behaviour)
 public:
  static void Reflect(TypeBuilder<MatchStatusText>& t) { (void)t; }
  void FrameUpdate() override;

  // The status line for this state of the match (`local` may be null: no character yet).
  static std::string Line(const NetworkGameplayManager& match, const CharacterSystem* local, float now);
};

}  // namespace vk
