#pragma once
// A standalone mouse-look camera (not used by the player character): "Mouse X" / "Mouse Y" turn
// it; the view eases towards the wanted angles by dividing what is left by delayMouse each frame.
// Optional hand noise (noise degrees, random each frame), breath holding (no noise while
// breathHolding) and a stun that throws the view up by `stun` degrees and fades.
#include "platform/core/TypeBuilder.h"
#include "platform/math/Quaternion.h"

namespace vk {

class MouseLooking : public Behaviour {
  VK_COMPONENT(MouseLooking, Behaviour)
 public:
  float sensitivityX = 15, sensitivityY = 15;
  float minimumY = -60, maximumY = 60;
  float delayMouse = 3;
  float noise = 0;
  bool breathHolding = false;
  float stun = 0;
  float stunFade = 5;  // per second

  static void Reflect(TypeBuilder<MouseLooking>& t);
  void OnStart() override;
  void FrameUpdate() override;
  void Stun(float degrees) { stun = degrees; }

  float Yaw() const { return yaw; }
  float Pitch() const { return pitch; }

 private:
  Quaternion original;
  float yaw = 0, pitch = 0, yawTarget = 0, pitchTarget = 0;
};

}  // namespace vk
