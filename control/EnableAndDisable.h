#pragma once
// Hides the on-screen controls while full-screen pages are up: it watches six scene objects
// (B1..B6) and the controls root (Freak, the object named "Controles-Mobile" when unset). Each
// frame, when any watched object is active the root is hidden; then, when any is inactive, it is
// shown again — so the controls stay hidden only while all six are active.
#include "platform/core/TypeBuilder.h"

namespace vk {

class EnableAndDisable : public Behaviour {
  VK_COMPONENT(EnableAndDisable, Behaviour)
 public:
  Ref<SceneObject> B1, B2, B3, B4, B5, B6;
  Ref<SceneObject> Freak;

  static void Reflect(TypeBuilder<EnableAndDisable>& t);
  void OnStart() override;
  void FrameUpdate() override;
};

}  // namespace vk
