#pragma once
// A free-flying viewer for test scenes and tools: "Horizontal" / "Vertical" move along the view,
// E / Q rise and sink, Left Shift flies faster, and "Mouse X" / "Mouse Y" turn the view while the
// right mouse button is held or the cursor is locked (or always, with lookAlways). Touch look
// ("Touch X" / "Touch Y") turns it too.
#include "platform/core/TypeBuilder.h"

namespace vk {

class FreeFlyCamera : public Behaviour {
  VK_COMPONENT(FreeFlyCamera, Behaviour)
 public:
  float moveSpeed = 12;       // units per second
  float fastMultiplier = 4;
  float lookSpeed = 20;       // degrees per unit of look axis
  bool lookAlways = false;

  void OnStart() override;
  void FrameUpdate() override;

  float Yaw() const { return yaw; }
  float Pitch() const { return pitch; }

  static void Reflect(TypeBuilder<FreeFlyCamera>& t) {
    t.Field("moveSpeed", &FreeFlyCamera::moveSpeed)
        .Field("fastMultiplier", &FreeFlyCamera::fastMultiplier)
        .Field("lookSpeed", &FreeFlyCamera::lookSpeed)
        .Field("lookAlways", &FreeFlyCamera::lookAlways);
  }

 private:
  float yaw = 0, pitch = 0;
};

}  // namespace vk
