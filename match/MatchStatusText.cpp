/*
 * Builds the HUD's status line from the match manager's state and the local character, and stores
 * it only when it has changed. Line takes the clock as an argument and changes nothing, so
 * FrameUpdate does all the look-ups.
 */
#include "match/MatchStatusText.h"

#include <cmath>

#include "characters/CharacterSystem.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "match/NetworkGameplayManager.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/ui/Text.h"

namespace vk {

std::string MatchStatusText::Line(const NetworkGameplayManager& match, const CharacterSystem* local, float now) {
  if (!match.IsBattleStart) {
    // Rounded up and never below zero: timeTmp 2, a countdown of 30 and now 10.4 leave 21.6, shown
    // as 22.
    int left = static_cast<int>(std::ceil(std::max(0.0f, match.timeTmp + match.CountdownToPlane - now)));
    return "The battle starts in " + std::to_string(left) + " s";
  }
  std::string line = "Alive " + std::to_string(match.PlayersAlive);
  if (local) line += "   HP " + std::to_string(local->HP);
  if (match.currentArea <= 0) return line + "   The play area is open";
  line += "   Area " + std::to_string(match.currentArea);
  // Exactly 0 means the stage is still waiting and 1 or more that the boundary has arrived; both
  // read as holding.
  line += match.LerpValue > 0 && match.LerpValue < 1 ? ": closing in" : ": holding";
  const SceneObject* boundary = match.lastDeadArea.Get();
  if (local && local->IsAlive && boundary) {
    Vector3 d = local->GetTransform().Position() - boundary->GetTransform().Position();
    // Same test as the zone damage: height is ignored and the x scale is a diameter, so 400 means
    // a radius of 200.
    if (std::sqrt(d.x * d.x + d.z * d.z) > boundary->GetTransform().LocalScale().x * 0.5f)
      line += "   OUTSIDE THE AREA: get inside!";
  }
  return line;
}

void MatchStatusText::FrameUpdate() {
  Text* text = Owner().GetComponent<Text>();
  Vornik& v = Vornik::Of(*this);
  NetworkGameplayManager* match = v.NetworkGameplay.Get();
  if (!text) return;
  PlayerManager* pm = v.playerManager.Get();
  std::string line = match ? Line(*match, pm ? pm->PlayingCharacter.Get() : nullptr,
                                  static_cast<float>(GetWorld().Time().timeSinceSceneLoad))
                           : std::string();
  if (text->text != line) text->text = std::move(line);
}

}  // namespace vk
