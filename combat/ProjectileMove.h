#pragma once
// A straight local mover (tracers, fired bolts): moves its object along its forward by Speed units
// per second and destroys it after lifeTime seconds. It detects nothing.
#include "platform/core/TypeBuilder.h"

namespace vk {

class ProjectileMove : public Behaviour {
  VK_COMPONENT(ProjectileMove, Behaviour)
 public:
  float Speed = 100;
  float lifeTime = 1;

  static void Reflect(TypeBuilder<ProjectileMove>& t) {
    t.Field("Speed", &ProjectileMove::Speed).Field("lifeTime", &ProjectileMove::lifeTime);
  }
  void OnStart() override;
  void FrameUpdate() override;
};

}  // namespace vk
