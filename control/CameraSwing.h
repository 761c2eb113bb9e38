#pragma once
// A gentle idle swing: every frame the local rotation turns by Euler(Speed x sin(time)).
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class CameraSwing : public Behaviour {
  VK_COMPONENT(CameraSwing, Behaviour)
 public:
  Vector3 Speed{0, 0.01f, 0};
  static void Reflect(TypeBuilder<CameraSwing>& t) { t.Field("Speed", &CameraSwing::Speed); }
  void FrameUpdate() override;
};

}  // namespace vk
