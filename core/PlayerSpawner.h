#pragma once
// A spawn point. Its position is the point where players are created and respawned; its local x/z
// scale is the size of the area SpawnPoint() draws a random grounded point from.
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class PlayerSpawner : public Behaviour {
  VK_COMPONENT(PlayerSpawner, Behaviour)
 public:
  Vector3 Offset = Vector3{0, 1, 0};  // added to the ground point found below a random point

  static void Reflect(TypeBuilder<PlayerSpawner>& t);

  // A random point of the area (whole-unit steps around the spawner) moved onto the ground below it.
  Vector3 SpawnPoint();
  // The first surface straight below `position` (any layer, at most kGroundProbe units down) plus
  // Offset; `position` unchanged when nothing is there.
  Vector3 DetectGround(const Vector3& position);

  static constexpr float kGroundProbe = 1000.0f;
};

}  // namespace vk
