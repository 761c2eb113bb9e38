#pragma once
// The free-view camera: orbits its target at `distance`, turned by look input (Aim). Late in each
// frame, with a target, it clamps the pitch to its limits and places itself on the orbit.
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector2.h"

namespace vk {

class OrbitCamera : public Behaviour {
  VK_COMPONENT(OrbitCamera, Behaviour)
 public:
  Ref<SceneObject> Target;
  float distance = 5;
  float xSpeed = 120, ySpeed = 120;
  float yMinLimit = -20, yMaxLimit = 80;
  float distanceMin = 0.5f, distanceMax = 15;
  float x = 0, y = 0;  // yaw and pitch, degrees

  static void Reflect(TypeBuilder<OrbitCamera>& t);

  void OnStart() override;
  void LateUpdate() override;
  void Aim(Vector2 d);
};

}  // namespace vk
