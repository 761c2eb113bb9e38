#pragma once
// Puts a person in control of a character as soon as a test scene starts: hosts a local game on
// 127.0.0.1 when no session runs, spawns CharacterTemplate at SpawnPoint for the local connection,
// makes it the local player's (NetID = the game manager's PlayerNetID = PlayerNetID), hands it to
// the player manager as the playing character and locks the mouse (in a scene without a HUD,
// Escape frees the mouse and takes it back). For scenes that stand alone (control_test); the match
// flow spawns players its own way.
#include "platform/core/TemplateRef.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class CharacterSystem;

class LocalPlayStarter : public Behaviour {
  VK_COMPONENT(LocalPlayStarter, Behaviour)
 public:
  TemplateRef CharacterTemplate{"characters/player"};
  Ref<SceneObject> SpawnPoint;
  int PlayerNetID = 1;
  bool LockMouse = true;
  Ref<CharacterSystem> spawned;

  static void Reflect(TypeBuilder<LocalPlayStarter>& t);
  void FrameUpdate() override;

 private:
  bool triedHost = false;
};

}  // namespace vk
