#pragma once
// Spins its object: every frame the local rotation turns by Euler(Axis x frame time).
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class Rotation : public Behaviour {
  VK_COMPONENT(Rotation, Behaviour)
 public:
  Vector3 Axis{0, 1, 0};
  static void Reflect(TypeBuilder<Rotation>& t) { t.Field("Axis", &Rotation::Axis); }
  void FrameUpdate() override;
};

}  // namespace vk
