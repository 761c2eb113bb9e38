#pragma once
// Puts a person in control of a character as soon as a stand-alone test scene starts: hosts a local
// game on 127.0.0.1 when no session runs (a `--join` or `--host` session is left as it is), and
// starts the match at once (the session plays and the battle has begun), so the scene's network
// manager asks for the local player and the player manager creates, finds, respawns and spectates
// it. The mouse is locked once the local player has a character. For scenes that stand alone
// (control_test); the match flow starts players its own way.
//
// Keys of these scenes: in a scene without a pause page ("InGameMenu"), Escape frees the mouse and
// takes it back. K hurts the local character by HurtDamage (on the host, which applies damage);
// while it is dead, P switches the free-fly spectate mode on and off and Enter respawns it.
#include <cstdint>

#include "platform/core/TypeBuilder.h"

namespace vk {

class LocalPlayStarter : public Behaviour {
  VK_COMPONENT(LocalPlayStarter, Behaviour)
 public:
  bool LockMouse = true;
  uint8_t HurtDamage = 25;

  static void Reflect(TypeBuilder<LocalPlayStarter>& t);
  void FrameUpdate() override;

 private:
  void HostWhenAlone();
  void PlayKeys();
  bool triedHost = false;
  bool matchStarted = false;
  bool lockedOnce = false;
};

}  // namespace vk
