#pragma once
// Desktop input (keyboard, mouse and gamepad, through the named axes and buttons of the input map)
// for the local player's character. Every frame, while a match is being played, Escape toggles the
// HUD page "InGameMenu" and N the page "Scoreboard". The rest acts only when the player manager's
// playing character is the local player's own and has an FPSController:
//   "Horizontal"/"Vertical" + "Jump" held -> MoveCommand      C -> Sit        F -> OutVehicle
//   Left Shift held -> Sprint     "Mouse X"/"Mouse Y" -> Aim (mouse locked only, scaled by the
//   look sensitivity preference)  "Fire1" held -> Trigger1    "Fire2" pressed -> Trigger2 (both
//   mouse locked only)            F -> Interactive (after the vehicle exit)    V -> SwithView
//   B -> SwithSideView            R -> Reload     Tab / M -> HUD pages "Inventory" / "Map"
//   and the information ray (Checking) every frame.
// The gamepad's face buttons arrive as the named buttons "Crouch", "Interact", "Reload" and
// "View", which do what C, F, R and V do. On touch devices (MouseLock::IsMobileControl) it stays
// out: MobileController reads the same names there.
#include "platform/core/TypeBuilder.h"

namespace vk {

class PlayerInputController : public Behaviour {
  VK_COMPONENT(PlayerInputController, Behaviour)
 public:
  void FrameUpdate() override;
};

// False for an input component on a character that is not the player manager's playing character
// (each character carries the input components; only the played one's may act).
bool ActsForPlayingCharacter(const Component& input);

// Toggles a HUD page by name (the HUD's "TogglePanelByName"; nothing without a HUD in the world of
// `from`).
void ToggleHudPanel(const Component& from, const char* name);

}  // namespace vk
