#pragma once
// The team death-match mode: present in a scene, it replaces automatic spawning by a choice of two
// teams. When created it switches off the player manager's saving and respawn prompts; every frame
// it frees the mouse while the local player has no living character; and it offers two image
// buttons, team A (team 1 at spawn point 0) and team B (team 2 at spawn point 1), centred on the
// screen in an 800 x 400 group.
//
// The registry must be filled before this is created (the scene puts its VornikManager first).
// Every frame it keeps `playerConnector` on the local player's connector and switches the
// connector's own spawning off; a choice is that connector's team spawn request, or, once the
// connector has given way to a character, a respawn through the player manager.
#include <cstdint>
#include <string>

#include "platform/core/TypeBuilder.h"
#include "platform/ui/Rect.h"

namespace vk {

class PlayerConnector;

class DeathMatchMod : public Behaviour {
  VK_COMPONENT(DeathMatchMod, Behaviour)
 public:
  std::string TeamA;  // button images: texture names under content/textures/
  std::string TeamB;
  Ref<PlayerConnector> playerConnector;  // the local player's, while he has one

  static constexpr int kGroupWidth = 800;
  static constexpr int kGroupHeight = 400;

  struct Layout {
    Rect group;  // on the screen
    Rect teamA;  // inside the group
    Rect teamB;
  };
  // The group centred on a screen of this size (integer halves) and the two buttons in it.
  static Layout LayoutFor(int screenWidth, int screenHeight);

  // True while the local player has no living character (the choice is offered then).
  bool NeedsChoice() const;
  // Team A: team 1 at spawn point 0; team B: team 2 at spawn point 1.
  void ChooseTeam(bool teamA);
  uint8_t chosenTeam = 0;  // the last choice (0 = none yet)
  int chosenSpawn = -1;

  static void Reflect(TypeBuilder<DeathMatchMod>& t) {
    t.Field("TeamA", &DeathMatchMod::TeamA).Field("TeamB", &DeathMatchMod::TeamB);
  }
  void OnCreate() override;
  void FrameUpdate() override;
  void DrawGui() override;
};

}  // namespace vk
