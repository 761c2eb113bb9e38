#pragma once
// A standalone flying camera (the spectator's): "Mouse X" / "Mouse Y" turn it, "Horizontal" /
// "Vertical" fly along the view at `speed` units per second. Not used by the player character.
#include "platform/core/TypeBuilder.h"

namespace vk {

class FPSFlyCamera : public Behaviour {
  VK_COMPONENT(FPSFlyCamera, Behaviour)
 public:
  float speed = 10;
  float sensitivity = 15;
  float minimumY = -85, maximumY = 85;

  static void Reflect(TypeBuilder<FPSFlyCamera>& t) {
    t.Field("speed", &FPSFlyCamera::speed)
        .Field("sensitivity", &FPSFlyCamera::sensitivity)
        .Field("minimumY", &FPSFlyCamera::minimumY)
        .Field("maximumY", &FPSFlyCamera::maximumY);
  }
  void OnStart() override;
  void FrameUpdate() override;

 private:
  float yaw = 0, pitch = 0;
};

}  // namespace vk
