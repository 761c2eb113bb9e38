#pragma once
// The spectator camera: follows a position or an object (a dead body). The per-frame following
// arrives with the player manager's subsystem step; this holds what death and respawn use.
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class SpectreCamera : public Behaviour {
  VK_COMPONENT(SpectreCamera, Behaviour)
 public:
  Vector3 LookAtPosition;
  Vector3 PositionOffset = Vector3{0, 2, 3};
  Ref<SceneObject> LookAtObject;
  bool useragdoll = false;
  bool lookAtSomething = false;

  static void Reflect(TypeBuilder<SpectreCamera>& t) {
    t.Field("PositionOffset", &SpectreCamera::PositionOffset).Field("LookAtObject", &SpectreCamera::LookAtObject);
  }
  void LookingAt(const Vector3& position) { LookAtPosition = position; }
  void LookingAtObject(SceneObject* object) { LookAtObject = object; }
};

}  // namespace vk
