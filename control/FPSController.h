#pragma once
// The local player's first-person controller, on the character's object. The input components
// (PlayerInputController on desktop, MobileController on phones) call its operations; it turns them
// into movement requests for the character and motor, look with damping and recoil, weapon
// triggers on the item in the hands, interaction and information rays, body-state changes,
// vehicle and parachute exits, and view switching.
//
// Look (every frame, only on the local player's own character and only while the mouse is locked
// or on touch controls): the look input of the frame, scaled by sensitivity and by the zoom
// multiplier (fovTarget / fovTemp while zoomed), moves the target angles; the applied angles follow
// them at DampingSpeed; pitch limits come from the current body state; the recoil kick is added on
// top and decays by a twentieth every frame without ever changing the angles themselves.
//
// The ladder finds this controller by its vector field "inputDirection" and its method "Climb".
#include "control/PlayerViewType.h"
#include "platform/core/TypeBuilder.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"

namespace vk {

class CharacterSystem;
class CharacterMotor;
class PlayerView;
class VehicleSeatControl;
class ParachuteControl;

class FPSController : public Behaviour {
  VK_COMPONENT(FPSController, Behaviour)
 public:
  Ref<CharacterSystem> character;
  Ref<CharacterMotor> motor;
  Vector3 inputDirection;       // last movement input (X sideways, Z forward); Z is the climb speed
  Vector2 mouseDirection;       // look input of this frame
  Ref<::vk::PlayerView> PlayerView;
  float sensitivityXMult = 1, sensitivityYMult = 1;
  float sensitivityX = 15, sensitivityY = 15;
  float DampingSpeed = 300;
  float minimumX = -360, maximumX = 360;
  float minimumY = -60, maximumY = 60;
  float rotationX = 0, rotationY = 0;
  float rotationXtemp = 0, rotationYtemp = 0;
  Quaternion originalRotation;
  Vector2 kickPower;
  float fovTemp = 40;
  float fovTarget = 40;
  Vector3 aimPosition;
  bool zooming = false;
  // Components of this object that handle vehicle seats and the parachute (see VehicleSeatControl).
  Ref<Component> Driver;
  Ref<Component> SkyDrive;
  float climbDirection = 0;

  static void Reflect(TypeBuilder<FPSController>& t);

  void OnStart() override;
  void FrameUpdate() override;

  // ---- operations called by the input components, weapons, ladders and vehicles ----
  void MoveCommand(Vector3 direction, bool jump);
  void Move(Vector3 directionVector);
  void Drive(Vector2 axis, bool jump);
  void OutVehicle();
  void Jump(bool jump);
  void Sprint(bool sprint);
  void Sit();
  void Aim(Vector2 direction);
  void Trigger1(bool fire);
  void Trigger2(bool fire);
  void Reload();
  void Interactive();
  void Checking();
  void SwithView();
  void SwithSideView();
  void Zoom(float zoom);
  void Zoom(float zoom, Vector3 offset);
  void Kick(Vector2 power);
  void Stun(float val);
  void Boost(float mult);
  void HideGun(bool visible);
  void Climb(float speed);
  void FixedRotation();
  static float ClampAngle(float angle, float min, float max);

  // The first-person object in the character's hands (the inventory's current one), or null.
  Component* FPSItem() const;
  // Where interaction rays start and which way they go: the FPS camera's ray pointer, else the
  // character's own pose at eye height.
  void RayOrigin(Vector3& origin, Vector3& direction) const;
  // Calls a trigger operation of the item in the hands by name ("Trigger", "OnTriggerRelease",
  // "Trigger2", "OnTrigger2Release", "Reload"); false when there is no item to take it.
  bool CallItem(const char* operation) const;

 private:
  VehicleSeatControl* SeatControl() const;
  ParachuteControl* Parachute() const;
  void LookUpdate();
};

}  // namespace vk
