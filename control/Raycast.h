#pragma once
// Aim assist on a weapon view: every frame a ray from its camera along the view, up to rangetiro.
// While it rests on an object tagged "Atirar" the local player's item in the hands is triggered;
// when it leaves such a target (another object, or nothing within range) the helper lets go of the
// trigger — but only of a press it made itself, so a trigger the player holds is never released
// behind his back.
#include "platform/core/TypeBuilder.h"

namespace vk {

class Camera;
class FPSController;

class Raycast : public Behaviour {
  VK_COMPONENT(Raycast, Behaviour)
 public:
  Ref<::vk::Camera> Camera;  // the view to cast along (this object's camera, else the main one)
  float rangetiro = 100;
  float rangepick = 2.5f;
  float TempoTotal = 1.5f;
  Ref<SceneObject> Barra;     // the scene image "Barra", looked up once
  bool pressing = false;      // this helper holds the trigger

  static void Reflect(TypeBuilder<Raycast>& t);
  void OnStart() override;
  void FrameUpdate() override;

 private:
  FPSController* Controller() const;
  Ref<Component> pressedItem;
};

}  // namespace vk
