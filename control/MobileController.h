#pragma once
// Touch input for the local player's character, on the on-screen controls' root object
// ("Controles-Mobile"; `controls` = its child objects, collected at start when not set). Every
// frame the controls are shown while the player manager has a playing character and hidden
// otherwise (on a character's object: shown only on the playing character's own copy). While shown, and only on touch devices (MouseLock::IsMobileControl; on desktop the
// keyboard and mouse carry the same names and PlayerInputController reads them), it feeds the
// character's FPSController from the on-screen controls' named axes and buttons:
//   "Horizontal"/"Vertical" + "Jump" held -> MoveCommand
//   "Touch X"/"Touch Y" -> Aim (no mouse-lock condition; scaled by the touch look sensitivity)
//   "Touch Fire1" held -> Trigger1 (the fire button is a touch pad: dragging from it also looks,
//   so the player can fire while aiming with one thumb)
//   "Fire2" pressed -> Trigger2     "Fire3" pressed -> OutVehicle, then Interactive
//   "Submit" pressed -> Reload      "Crouch" pressed -> Sit     "View" pressed -> SwithView
//   and the information ray (Checking).
// Its button operations for the interface: SwithView, SwithSideView, OpenMap, OpenInventory.
#include <vector>

#include "platform/core/TypeBuilder.h"

namespace vk {

class FPSController;

class MobileController : public Behaviour {
  VK_COMPONENT(MobileController, Behaviour)
 public:
  std::vector<Ref<SceneObject>> controls;

  static void Reflect(TypeBuilder<MobileController>& t);
  void OnStart() override;
  void FrameUpdate() override;

  void SwithView();
  void SwithSideView();
  void OpenMap();
  void OpenInventory();

 private:
  FPSController* Controller() const;
  void Show(bool shown);
};

}  // namespace vk
