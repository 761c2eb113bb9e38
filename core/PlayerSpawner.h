#pragma once
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

// A spawn point; its position is the point, its local x/z scale the area size.
class PlayerSpawner : public Behaviour {
  VK_COMPONENT(PlayerSpawner, Behaviour)
 public:
  Vector3 Offset = Vector3{0, 1, 0};
  static void Reflect(TypeBuilder<PlayerSpawner>& t) { t.Field("Offset", &PlayerSpawner::Offset); }
};

}  // namespace vk
