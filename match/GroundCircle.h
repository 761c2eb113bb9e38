#pragma once
// Draws a circle lying on the ground: the object's position is the centre and half its x scale the
// radius (like a stock cylinder of diameter 1). Whenever either changes, the points of the line
// renderer on the same object are placed on the ground (layer 8) below, `lift` above it, so the
// circle follows hills instead of vanishing into them. Points over no ground stay at the centre's
// height.
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class GroundCircle : public Behaviour {
  VK_COMPONENT(GroundCircle, Behaviour)
 public:
  static constexpr int kGroundLayer = 8;
  int segments = 96;
  float lift = 0.5f;

  static void Reflect(TypeBuilder<GroundCircle>& t) {
    t.Field("segments", &GroundCircle::segments).Field("lift", &GroundCircle::lift);
  }
  void LateUpdate() override;

 private:
  Vector3 drawnCentre;
  float drawnRadius = -1;
};

}  // namespace vk
