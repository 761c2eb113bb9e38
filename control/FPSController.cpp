/*
 * Turns a player's commands into movement, look and item actions on one character. Movement and
 * button calls act at once, through the character, motor, seat or held item. Look works in two
 * steps: Aim, Zoom and Kick store values, and LookUpdate uses them once per frame to set the field
 * of view, body yaw and camera pitch. Move reads the camera's heading in turn, so walking follows
 * the view as last set.
 */
#include "control/FPSController.h"

#include <cmath>

#include "characters/CharacterMotor.h"
#include "characters/CharacterSystem.h"
#include "control/FPSCamera.h"
#include "control/MouseLock.h"
#include "control/OrbitCamera.h"
#include "control/PlayerView.h"
#include "control/VehicleSeatControl.h"
#include "items/CharacterInventory.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/math/Scalar.h"
#include "platform/render/Camera.h"

namespace vk {

namespace {

constexpr float kEyeHeight = 1.6f;  // interaction rays of a character without an FPS camera

// A rotation about the world up axis with the heading of `rotation` (pitch and roll removed).
Quaternion Heading(const Quaternion& rotation) {
  Vector3 f = rotation * Vector3::Forward();
  f.y = 0;
  if (f.SqrMagnitude() < 1e-8f) {
    // Straight up or down: the top of the view points back (looking up) or ahead (looking down).
    const Vector3 u = rotation * Vector3::Up();
    const float sign = (rotation * Vector3::Forward()).y > 0 ? -1.0f : 1.0f;
    f = Vector3{u.x, 0, u.z} * sign;
    if (f.SqrMagnitude() < 1e-8f) return Quaternion::Identity();
  }
  return Quaternion::LookRotation(f.Normalized());
}

// Degrees from +z towards +x: a forward of (0, 0, 1) gives 0 and (1, 0, 0) gives 90.
float YawOf(const Quaternion& rotation) {
  Vector3 f = rotation * Vector3::Forward();
  return std::atan2(f.x, f.z) * math::kRad2Deg;
}

}  // namespace

// Calls by name reach only the one-argument Zoom; the cast is needed to pick it from the two
// overloads.
void FPSController::Reflect(TypeBuilder<FPSController>& t) {
  t.Field("character", &FPSController::character)
      .Field("motor", &FPSController::motor)
      .Field("inputDirection", &FPSController::inputDirection)
      .Field("mouseDirection", &FPSController::mouseDirection)
      .Field("PlayerView", &FPSController::PlayerView)
      .Field("sensitivityXMult", &FPSController::sensitivityXMult)
      .Field("sensitivityYMult", &FPSController::sensitivityYMult)
      .Field("sensitivityX", &FPSController::sensitivityX)
      .Field("sensitivityY", &FPSController::sensitivityY)
      .Field("DampingSpeed", &FPSController::DampingSpeed)
      .Field("minimumX", &FPSController::minimumX)
      .Field("maximumX", &FPSController::maximumX)
      .Field("minimumY", &FPSController::minimumY)
      .Field("maximumY", &FPSController::maximumY)
      .Field("rotationX", &FPSController::rotationX)
      .Field("rotationY", &FPSController::rotationY)
      .Field("rotationXtemp", &FPSController::rotationXtemp)
      .Field("rotationYtemp", &FPSController::rotationYtemp)
      .Field("originalRotation", &FPSController::originalRotation)
      .Field("kickPower", &FPSController::kickPower)
      .Field("fovTemp", &FPSController::fovTemp)
      .Field("fovTarget", &FPSController::fovTarget)
      .Field("aimPosition", &FPSController::aimPosition)
      .Field("zooming", &FPSController::zooming)
      .Field("climbDirection", &FPSController::climbDirection)
      .Method("Climb", &FPSController::Climb)
      .Method("Sit", &FPSController::Sit)
      .Method("OutVehicle", &FPSController::OutVehicle)
      .Method("Interactive", &FPSController::Interactive)
      .Method("Reload", &FPSController::Reload)
      .Method("SwithView", &FPSController::SwithView)
      .Method("SwithSideView", &FPSController::SwithSideView)
      .Method("Kick", &FPSController::Kick)
      .Method("Stun", &FPSController::Stun)
      .Method("Boost", &FPSController::Boost)
      .Method("HideGun", &FPSController::HideGun)
      .Method("FixedRotation", &FPSController::FixedRotation)
      .Method("Aim", &FPSController::Aim)
      .Method("Move", &FPSController::Move)
      .Method("Jump", &FPSController::Jump)
      .Method("Sprint", &FPSController::Sprint)
      .Method("Trigger1", &FPSController::Trigger1)
      .Method("Trigger2", &FPSController::Trigger2)
      .Method("Zoom", static_cast<void (FPSController::*)(float)>(&FPSController::Zoom));
}

void FPSController::OnStart() {
  SceneObject& o = Owner();
  if (!character.Get()) character = o.GetComponent<CharacterSystem>();
  if (!motor.Get()) motor = o.GetComponent<CharacterMotor>();
  if (!PlayerView.Get()) PlayerView = o.GetComponent<::vk::PlayerView>();
  for (const auto& c : o.Components()) {
    if (!Driver.Get() && dynamic_cast<VehicleSeatControl*>(c.get())) Driver = c.get();
    if (!SkyDrive.Get() && dynamic_cast<ParachuteControl*>(c.get())) SkyDrive = c.get();
  }
  // Look angles are applied on top of this rotation, so angle 0 means the facing at start.
  originalRotation = GetTransform().LocalRotation();
  FPSCamera* cam = PlayerView.Get() ? PlayerView->FPSCamera.Get() : nullptr;
  // fovTemp is the unzoomed angle; a reading of 0 means no view camera, so the value already there
  // stays.
  if (cam && cam->FieldOfView() > 0) fovTemp = cam->FieldOfView();
  fovTarget = fovTemp;
}

void FPSController::FrameUpdate() {
  LookUpdate();
  // The look input is this frame's: a frame without any (free view, or an unlocked mouse) must not
  // keep turning by the last one.
  mouseDirection = Vector2{};
}

VehicleSeatControl* FPSController::SeatControl() const { return dynamic_cast<VehicleSeatControl*>(Driver.Get()); }
ParachuteControl* FPSController::Parachute() const { return dynamic_cast<ParachuteControl*>(SkyDrive.Get()); }

// ---------------------------------------------------------------------------------------------
// Movement

void FPSController::MoveCommand(Vector3 direction, bool jump) {
  // A seated player's x and z steer the vehicle, and the walking input is left alone.
  VehicleSeatControl* seat = SeatControl();
  if (seat && seat->IsSeated()) {
    Drive({direction.x, direction.z}, jump);
    return;
  }
  Move(direction);
  if (CharacterMotor* m = motor.Get()) m->inputJump = jump;
}

void FPSController::Move(Vector3 direction) {
  CharacterSystem* c = character.Get();
  if (!c) return;
  if (!direction.IsFinite()) direction = Vector3::Zero();
  inputDirection = direction;
  if (direction.SqrMagnitude() > 0) {
    // A stick pushed part of the way moves at the square of its travel; a diagonal of two keys
    // (length 1.41) moves at full speed, not faster.
    const float l = direction.Magnitude();
    const float travel = std::min(1.0f, l);
    // Half travel gives 0.5 * 0.5 / 0.5 = 0.5 and so length 0.25; two keys give 1 / 1.41 and so
    // length 1. The check above keeps l from being 0.
    direction = direction * (travel * travel / l);
    ::vk::PlayerView* view = PlayerView.Get();
    OrbitCamera* orbit = view ? view->Orbit() : nullptr;
    if (view && view->View == PlayerViewType::FreeView && orbit) {
      const float heading = YawOf(orbit->GetTransform().Rotation());
      c->GetTransform().SetRotation(Quaternion::Euler(0, heading, 0));
      // Both angles take the new heading, so LookUpdate has no old difference to smooth away and
      // does not turn the body back.
      rotationX = rotationXtemp = heading;
    }
  }
  FPSCamera* cam = PlayerView.Get() ? PlayerView->FPSCamera.Get() : nullptr;
  // Pitch is removed so that looking up or down does not tilt or shorten the step.
  const Quaternion heading = Heading(cam ? cam->GetTransform().Rotation() : c->GetTransform().Rotation());
  c->MoveTo(heading * direction);
}

void FPSController::Drive(Vector2 axis, bool jump) {
  if (VehicleSeatControl* seat = SeatControl()) seat->Drive(axis, jump);
}

void FPSController::OutVehicle() {
  if (ParachuteControl* p = Parachute()) p->ReleaseParachute();
  if (VehicleSeatControl* seat = SeatControl()) seat->OutVehicle();
}

void FPSController::Jump(bool jump) {
  if (CharacterMotor* m = motor.Get()) m->inputJump = jump;
}

void FPSController::Sprint(bool sprint) {
  if (CharacterSystem* c = character.Get()) c->Sprint = sprint;
}

void FPSController::Sit() {
  if (CharacterSystem* c = character.Get()) c->Sit();
}

void FPSController::Climb(float speed) {
  // Looked up here as well, so a climb that comes before OnStart still finds the motor.
  if (!motor.Get()) motor = Owner().GetComponent<CharacterMotor>();
  if (CharacterMotor* m = motor.Get()) m->Climb(speed);
}

// The boost is temporary, as LookUpdate draws it back towards 1: a value of 3 at a 0.02 s frame
// becomes 2.96.
void FPSController::Boost(float mult) {
  if (CharacterMotor* m = motor.Get(); m && std::isfinite(mult)) m->boostMults = mult;
}

// ---------------------------------------------------------------------------------------------
// Look, zoom and recoil

void FPSController::Aim(Vector2 direction) {
  if (!std::isfinite(direction.x) || !std::isfinite(direction.y)) return;
  ::vk::PlayerView* view = PlayerView.Get();
  // In free view the input turns the orbit camera instead, and the body's look angles stay as they
  // are.
  if (view && view->View == PlayerViewType::FreeView) {
    if (OrbitCamera* orbit = view->ActiveOrbitCamera()) {
      orbit->Target = &Owner();
      orbit->Aim(direction);
    }
    return;
  }
  mouseDirection = direction;
}

// A toggle: the second call ends the zoom, and LookUpdate then puts fovTarget back to the unzoomed
// angle whatever was passed.
void FPSController::Zoom(float zoom) {
  fovTarget = zoom;
  zooming = !zooming;
}

void FPSController::Zoom(float zoom, Vector3 offset) {
  fovTarget = zoom;
  aimPosition = offset;
  zooming = !zooming;
  if (!zooming) aimPosition = Vector3::Zero();
}

void FPSController::Kick(Vector2 power) {
  if (std::isfinite(power.x) && std::isfinite(power.y)) kickPower = power;
}

void FPSController::Stun(float val) {
  if (std::isfinite(val)) kickPower.y = val;
}

// Smoothed and target angles are zeroed together, so no glide from the old view follows.
void FPSController::FixedRotation() {
  mouseDirection = Vector2{};
  rotationX = rotationY = rotationXtemp = rotationYtemp = 0;
}

float FPSController::ClampAngle(float angle, float min, float max) {
  // Removes at most one turn before clamping: 370 becomes 10, while 725 becomes 365.
  if (angle < -360) angle += 360;
  if (angle > 360) angle -= 360;
  return math::Clamp(angle, min, max);
}

void FPSController::LookUpdate() {
  // With the mouse unlocked and no mobile control nothing below runs, so zoom, boost and recoil
  // pause as well.
  if (!MouseLock::MouseLocked() && !MouseLock::IsMobileControl) return;
  CharacterSystem* c = character.Get();
  if (!c || !c->IsMine) return;
  const float dt = GetWorld().Time().deltaTime;
  FPSCamera* cam = PlayerView.Get() ? PlayerView->FPSCamera.Get() : nullptr;

  // Zoom: a narrower field of view turns the view more slowly by the same ratio.
  if (zooming && fovTemp > 0 && std::isfinite(fovTarget)) {
    sensitivityXMult = sensitivityYMult = fovTarget / fovTemp;
  } else {
    sensitivityXMult = sensitivityYMult = 1;
    fovTarget = fovTemp;
  }
  if (cam) {
    // Half the gap closes per frame: from 60 towards 30 it goes 45, 37.5 and on.
    cam->SetFieldOfView(math::Lerp(cam->FieldOfView(), fovTarget, 0.5f));
    cam->aimOffset = aimPosition;
    cam->zooming = zooming;
  }

  if (CharacterMotor* m = motor.Get()) m->boostMults += (1 - m->boostMults) * dt;

  rotationXtemp += mouseDirection.x * sensitivityX * sensitivityXMult;
  rotationYtemp += mouseDirection.y * sensitivityY * sensitivityYMult;
  // Recoil loses a twentieth per frame (10, 9.5, 9.03) and is added only to the final rotation, so
  // the view drifts back to where the player aimed.
  kickPower = kickPower - kickPower / 20.0f;
  rotationX = math::Lerp(rotationX, rotationXtemp, DampingSpeed * dt);
  rotationY = math::Lerp(rotationY, rotationYtemp, DampingSpeed * dt);

  // A full turn faces the same way as 0. Both are reset together, or the smoothed angle would
  // chase its target back through the whole turn.
  if (rotationX >= 360 || rotationX <= -360) rotationX = rotationXtemp = 0;

  // Each movement state brings its own pitch limits; an index past the presets leaves the last
  // limits in force.
  if (c->MovementIndex < c->MovementPreset.size()) {
    minimumY = c->MovementPreset[c->MovementIndex].FPSCameraMinY;
    maximumY = c->MovementPreset[c->MovementIndex].FPSCameraMaxY;
  }

  rotationX = ClampAngle(rotationX, minimumX, maximumX);
  rotationY = ClampAngle(rotationY, minimumY, maximumY);
  // The target is limited too. With a limit of 60 and a target left at 90, the player would have
  // to pull back 30 degrees before the view moved.
  rotationYtemp = ClampAngle(rotationYtemp, minimumY, maximumY);

  const Quaternion yaw = Quaternion::AngleAxis(rotationX + kickPower.x, Vector3::Up());
  const Quaternion pitch = Quaternion::AngleAxis(rotationY + kickPower.y, Vector3::Left());
  // With a camera rig only the rig pitches and the body stays upright; without one the object
  // takes both.
  if (cam) {
    cam->GetTransform().SetLocalRotation(originalRotation * pitch);
    GetTransform().SetLocalRotation(originalRotation * yaw);
  } else {
    GetTransform().SetLocalRotation(originalRotation * yaw * pitch);
  }
}

// ---------------------------------------------------------------------------------------------
// Items, rays and views

Component* FPSController::FPSItem() const {
  CharacterSystem* c = character.Get();
  CharacterInventory* inv = c ? c->inventory.Get() : nullptr;
  return inv ? inv->FPSEquipment.Get() : nullptr;
}

// Runs an operation on the held item by its reflected name, so this class needs to know no item
// type. False means nothing ran: no item, an inactive one, an unknown name, or a method that wants
// an argument, since none is passed.
bool FPSController::CallItem(const char* operation) const {
  Component* item = FPSItem();
  if (!item || !item->IsActiveAndEnabled()) return false;
  const MethodInfo* m = item->Type().FindMethod(operation);
  if (!m || m->takesArgument) return false;
  m->invoke(*item, {});
  return true;
}

// Press and release are separate operations, and an item lacking one simply ignores it.
void FPSController::Trigger1(bool fire) { CallItem(fire ? "Trigger" : "OnTriggerRelease"); }
void FPSController::Trigger2(bool fire) { CallItem(fire ? "Trigger2" : "OnTrigger2Release"); }
void FPSController::Reload() { CallItem("Reload"); }

// Interactive and Checking share this ray, so both look along the same line. Without a pointer it
// starts 1.6 units above the object's position and follows its forward.
void FPSController::RayOrigin(Vector3& origin, Vector3& direction) const {
  FPSCamera* cam = PlayerView.Get() ? PlayerView->FPSCamera.Get() : nullptr;
  if (SceneObject* pointer = cam ? cam->RayPointer.Get() : nullptr) {
    origin = pointer->GetTransform().Position();
    direction = pointer->GetTransform().Forward();
    return;
  }
  const Transform& t = GetTransform();
  origin = t.Position() + Vector3::Up() * kEyeHeight;
  direction = t.Forward();
}

void FPSController::Interactive() {
  CharacterSystem* c = character.Get();
  if (!c) return;
  Vector3 origin, direction;
  RayOrigin(origin, direction);
  c->Interactive(origin, direction);
}

void FPSController::Checking() {
  CharacterSystem* c = character.Get();
  if (!c) return;
  Vector3 origin, direction;
  RayOrigin(origin, direction);
  c->Checking(origin, direction);
}

void FPSController::SwithView() {
  if (::vk::PlayerView* view = PlayerView.Get()) view->SwithView();
}

void FPSController::SwithSideView() {
  FPSCamera* cam = PlayerView.Get() ? PlayerView->FPSCamera.Get() : nullptr;
  // Flips between 1 and -1; FPSCamera multiplies its x offsets by this and eases the camera
  // across.
  if (cam) cam->ThirdViewInvert = -cam->ThirdViewInvert;
}

void FPSController::HideGun(bool visible) {
  FPSCamera* cam = PlayerView.Get() ? PlayerView->FPSCamera.Get() : nullptr;
  // Only the camera that draws the item is switched; the item object itself is not touched.
  if (Camera* gun = cam ? cam->MainCamera.Get() : nullptr) gun->SetEnabled(visible);
}

}  // namespace vk
