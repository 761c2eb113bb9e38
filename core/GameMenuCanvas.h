/*
 * Declares the pause panel's two actions and reflects both, so they can be called by name without
 * this type.
 */
#pragma once
// The in-game pause panel.
#include "platform/core/TypeBuilder.h"

namespace vk {

class GameMenuCanvas : public Behaviour {
  VK_COMPONENT(GameMenuCanvas, Behaviour)
 public:
  static void Reflect(TypeBuilder<GameMenuCanvas>& t) {
    t.Method("Resume", &GameMenuCanvas::Resume).Method("Disconnect", &GameMenuCanvas::Disconnect);
  }
  void Resume();
  void Disconnect();
};

}  // namespace vk
