/*
 * Plans a velocity, moves the capsule by it, then corrects that velocity by what the move
 * achieved, ready for the next update. UpdateFunction drives this from either the physics step or
 * the frame. During its controller move, contacts come back through OnControllerHit, which fills
 * in the ground normal, contact point and platform that the rest of the update reads. Riding spans
 * two updates: RecordPlatformPoint stores where the character stands at the end of one, and
 * FollowPlatform applies the platform's motion since then in the next. UpdatePlatformVelocity
 * separately measures how fast that point moves, for jumps, falls and landings.
 */
#include "characters/CharacterMotor.h"

#include <cmath>

#include "characters/MotorMessages.h"
#include "platform/core/Messages.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/math/Scalar.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/ControllerHit.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSettings.h"

namespace vk {

void CharacterMotor::Reflect(TypeBuilder<CharacterMotor>& t) {
  t.Field("canControl", &CharacterMotor::canControl)
      .Field("isEnabled", &CharacterMotor::isEnabled)
      .Field("boostMults", &CharacterMotor::boostMults)
      .Field("maxForwardSpeed", &CharacterMotor::maxForwardSpeed)
      .Field("maxSidewaysSpeed", &CharacterMotor::maxSidewaysSpeed)
      .Field("maxBackwardsSpeed", &CharacterMotor::maxBackwardsSpeed)
      .Field("MotorPreset", &CharacterMotor::MotorPreset)
      .Field("MovementIndex", &CharacterMotor::MovementIndex)
      .Field("useFixedUpdate", &CharacterMotor::useFixedUpdate)
      .Field("slopeSpeedMultiplier", &CharacterMotor::slopeSpeedMultiplier)
      .Field("maxGroundAcceleration", &CharacterMotor::maxGroundAcceleration)
      .Field("maxAirAcceleration", &CharacterMotor::maxAirAcceleration)
      .Field("gravity", &CharacterMotor::gravity)
      .Field("maxFallSpeed", &CharacterMotor::maxFallSpeed)
      .Field("inputMoveDirection", &CharacterMotor::inputMoveDirection)
      .Field("inputJump", &CharacterMotor::inputJump)
      .Field("climb", &CharacterMotor::climb)
      .Field("movement", &CharacterMotor::movement)
      .Field("jumping", &CharacterMotor::jumping)
      .Field("movingPlatform", &CharacterMotor::movingPlatform)
      .Field("sliding", &CharacterMotor::sliding)
      .Field("grounded", &CharacterMotor::grounded)
      .Field("groundNormal", &CharacterMotor::groundNormal)
      .Field("lastGroundNormal", &CharacterMotor::lastGroundNormal)
      .Field("controller", &CharacterMotor::controller)
      .Field("layerMask", &CharacterMotor::layerMask)
      .Field("ongroundtest", &CharacterMotor::ongroundtest)
      .Method("Reset", &CharacterMotor::Reset)
      .Method("Climb", &CharacterMotor::Climb)
      .Method("SetControllable", &CharacterMotor::SetControllable)
      .Method("SetVelocitys", &CharacterMotor::SetVelocitys);
}

void CharacterMotor::OnCreate() { controller = Owner().GetComponent<CharacterController>(); }

void CharacterMotor::PhysicsStep() {
  // Measured in the physics step even when the motor runs per frame, and before the update, so
  // that a jump started in this step takes off with the platform's latest velocity.
  if (movingPlatform.enabled) UpdatePlatformVelocity();
  if (useFixedUpdate) UpdateFunction();
}

void CharacterMotor::FrameUpdate() {
  if (!useFixedUpdate) UpdateFunction();
}

float CharacterMotor::Now() const {
  const FrameTime& t = GetWorld().Time();
  return static_cast<float>(t.inFixedStep ? t.fixedTime : t.time);
}

float CharacterMotor::DeltaTime() const { return GetWorld().Time().deltaTime; }

void CharacterMotor::Reset() {
  inputJump = false;
  inputMoveDirection = Vector3::Zero();
}

void CharacterMotor::Climb(float speed) {
  climb = true;
  CharacterController* cc = controller.Get();
  const Vector3 motion = Vector3::Up() * (speed * DeltaTime());
  if (cc && cc->IsActiveAndEnabled() && motion.IsFinite()) cc->Move(motion);
}

void CharacterMotor::SetVelocitys(Vector3 velocity) {
  // Sends the next update down the airborne path; while grounded it would cut an upward speed to
  // zero and push the capsule back down.
  grounded = false;
  movement.velocity = velocity;
  // Platform velocity left from an earlier jump would otherwise still be added to the desired air
  // velocity.
  movement.frameVelocity = Vector3::Zero();
  SendMessage(Owner(), MotorMessages::OnExternalVelocity);
}

bool CharacterMotor::IsTouchingCeiling() const { return (movement.collisionFlags & CollisionAbove) != 0; }

// For a unit normal, y is the cosine of the slope angle, so a smaller y means steeper ground. With
// a limit of 45 degrees the threshold is about 0.707, and a 50 degree slope (y about 0.643) is too
// steep. A zero normal, meaning no contact, also counts as too steep for limits below 90 degrees.
bool CharacterMotor::TooSteep() const {
  const CharacterController* cc = controller.Get();
  const float limit = cc ? cc->slopeLimit : 45.0f;
  return groundNormal.y <= std::cos(limit * math::kDeg2Rad);
}

bool CharacterMotor::MoveWithPlatform() const {
  return movingPlatform.enabled && movingPlatform.activePlatform.Get() != nullptr &&
         (grounded || movingPlatform.movementTransfer == MovementTransferOnJump::PermaLocked);
}

bool CharacterMotor::TransfersPlatformVelocity() const {
  return movingPlatform.enabled && (movingPlatform.movementTransfer == MovementTransferOnJump::InitTransfer ||
                                    movingPlatform.movementTransfer == MovementTransferOnJump::PermaTransfer);
}

void CharacterMotor::ApplyPreset(CharacterController& cc) {
  if (MovementIndex < 0 || MovementIndex >= static_cast<int>(MotorPreset.size()) || !cc.Enabled()) return;
  // The leading :: is needed because the member MotorPreset hides the type of the same name.
  const ::vk::MotorPreset& p = MotorPreset[static_cast<size_t>(MovementIndex)];
  // Assigned only when different: the controller rebuilds its shape when these change.
  if (cc.height != p.Height) cc.height = p.Height;
  if (cc.radius != p.Redius) cc.radius = p.Redius;
  if (!cc.center.ExactlyEquals(p.Center)) cc.center = p.Center;
}

void CharacterMotor::RemoteGroundTest(CharacterController& cc) {
  grounded = false;
  // The number becomes a shift count below, so one outside the layer range stops here and leaves
  // the character airborne.
  if (layerMask < 0 || layerMask >= PhysicsSettings::kLayerCount) return;
  const Vector3 origin = GetTransform().Position() + cc.center + Vector3{0.0f, 0.01f, 0.0f};
  // Reaches stepOffset below the capsule's bottom: with height 2 and stepOffset 0.3 the ray is
  // 1.31 long from 0.01 above the centre, ending 0.3 under the feet.
  const float length = cc.height * 0.5f + cc.stepOffset + 0.01f;
  if (!(length > 0.0f) || !origin.IsFinite()) return;
  // Every hit along the ray, not just the nearest: the character's own hit boxes may share the
  // ground layer and lie on the ray first.
  const SceneObject* self = &Owner().Root();
  for (const RaycastHit& hit : Physics::RaycastAll(GetWorld(), origin, Vector3::Down(), length, 1u << layerMask,
                                                   QueryTriggers::Ignore)) {
    if (hit.root && hit.root != self) {
      grounded = true;
      return;
    }
  }
}

void CharacterMotor::UpdatePlatformVelocity() {
  SceneObject* platform = movingPlatform.activePlatform.Get();
  if (!platform) {
    movingPlatform.platformVelocity = Vector3::Zero();
    return;
  }
  const Matrix4x4 current = platform->GetTransform().LocalToWorldMatrix();
  const float dt = DeltaTime();
  // On the first step after a change of platform only the matrix is stored, because lastMatrix was
  // taken at the contact and not one step ago; platformVelocity keeps its old value until the next
  // step.
  if (!movingPlatform.newPlatform && dt > 0.0f) {
    const Vector3 before = movingPlatform.lastMatrix.MultiplyPoint3x4(movingPlatform.activeLocalPoint);
    const Vector3 now = current.MultiplyPoint3x4(movingPlatform.activeLocalPoint);
    // Following one local point through both matrices includes the platform's turning as well as
    // its travel. A point that shifts 0.04 units in a 0.02 s step gives 2 units per second.
    movingPlatform.platformVelocity = (now - before) / dt;
  }
  movingPlatform.lastMatrix = current;
  movingPlatform.newPlatform = false;
}

// Requires a live activePlatform, which MoveWithPlatform checks, and the values stored by
// RecordPlatformPoint.
void CharacterMotor::FollowPlatform(CharacterController& cc) {
  const Transform& platform = movingPlatform.activePlatform->GetTransform();
  Transform& self = GetTransform();
  const Vector3 newGlobalPoint = platform.TransformPoint(movingPlatform.activeLocalPoint);
  const Vector3 moveDistance = newGlobalPoint - movingPlatform.activeGlobalPoint;
  if (moveDistance != Vector3::Zero() && moveDistance.IsFinite()) cc.Move(moveDistance);
  // Only the platform's turn about the vertical axis carries over to the character.
  const Quaternion newGlobalRotation = platform.Rotation() * movingPlatform.activeLocalRotation;
  // The recorded character rotation cancels out here, leaving just the platform's turn since the
  // recording, so turns the character made by itself in between are not undone.
  const Quaternion change = newGlobalRotation * movingPlatform.activeGlobalRotation.Inverse();
  const float yaw = change.EulerAngles().y;
  if (yaw != 0.0f && std::isfinite(yaw)) self.Rotate(Vector3{0.0f, yaw, 0.0f}, true);
}

// Stores the centre of the capsule's lower sphere: with centre y 1, height 2 and radius 0.5 it
// lies 0.5 above the object's position.
void CharacterMotor::RecordPlatformPoint(const CharacterController& cc) {
  const Transform& platform = movingPlatform.activePlatform->GetTransform();
  const Transform& self = GetTransform();
  movingPlatform.activeGlobalPoint =
      self.Position() + Vector3::Up() * (cc.center.y - cc.height * 0.5f + cc.radius);
  movingPlatform.activeLocalPoint = platform.InverseTransformPoint(movingPlatform.activeGlobalPoint);
  movingPlatform.activeGlobalRotation = self.Rotation();
  movingPlatform.activeLocalRotation = platform.Rotation().Inverse() * self.Rotation();
}

void CharacterMotor::UpdateFunction() {
  if (!IsActiveAndEnabled()) return;
  CharacterController* cc = controller.Get();
  if (!cc) return;
  // Comes before the isEnabled check so that remote copies get the capsule shape too; their ground
  // test depends on its height and centre.
  ApplyPreset(*cc);
  if (!isEnabled) {
    RemoteGroundTest(*cc);
    return;
  }
  // Nothing to move without an enabled capsule (a character seated in a vehicle), and no velocity
  // to measure in a frame that takes no time.
  const float dt = DeltaTime();
  if (!cc->Enabled() || !(dt > 0.0f)) return;

  Vector3 velocity = movement.velocity;
  // The order matters: in the air the input step zeroes the vertical speed, and the gravity step
  // rebuilds it from movement.velocity. The gravity step also clears `grounded` when a jump
  // starts, which switches off the push towards the ground below.
  velocity = ApplyInputVelocityChange(velocity);
  velocity = ApplyGravityAndJumping(velocity);

  if (MoveWithPlatform()) {
    FollowPlatform(*cc);
    if (!(cc = controller.Get())) return;  // a contact receiver may have removed it
  }

  Transform& self = GetTransform();
  // Taken after the platform has carried the character, so that the ride does not count as the
  // character's own velocity.
  const Vector3 lastPosition = self.Position();
  Vector3 currentMovementOffset = velocity * dt;
  // Pushing down by at least the horizontal distance keeps the capsule on descents of up to 45
  // degrees. At 5 units per second and 0.02 s that distance is 0.1, so a stepOffset of 0.3 wins.
  const float pushDownOffset =
      std::max(cc->stepOffset, Vector3{currentMovementOffset.x, 0.0f, currentMovementOffset.z}.Magnitude());
  if (grounded) currentMovementOffset.y -= pushDownOffset;

  if (climb) {
    // Climb() has already made the vertical move. Backing away is blocked too, unless a ground
    // contact has arrived since the last update ended.
    currentMovementOffset.y = 0.0f;
    if (Vector3::Dot(self.Forward(), velocity.Normalized()) < 0.0f && !ongroundtest) {
      currentMovementOffset.x = 0.0f;
      currentMovementOffset.z = 0.0f;
    }
  }

  movingPlatform.hitPlatform.Reset();
  // Must be cleared before the move, because OnControllerHit accepts a contact only if its normal
  // points further up than this one.
  groundNormal = Vector3::Zero();
  movement.collisionFlags = cc->Move(currentMovementOffset);  // contacts arrive in OnControllerHit
  if (!IsActiveAndEnabled() || !(cc = controller.Get())) return;

  movement.lastHitPoint = movement.hitPoint;
  lastGroundNormal = groundNormal;
  SceneObject* hit = movingPlatform.hitPlatform.Get();
  // With no ground hit the old platform stays active, which lets PermaLocked go on following it in
  // the air.
  if (movingPlatform.enabled && hit && movingPlatform.activePlatform.Get() != hit) {
    movingPlatform.activePlatform = hit;
    movingPlatform.lastMatrix = hit->GetTransform().LocalToWorldMatrix();
    movingPlatform.newPlatform = true;
  }

  // Keep no more of the planned horizontal velocity than the move achieved; take the vertical
  // velocity as measured.
  const Vector3 oldHVelocity{velocity.x, 0.0f, velocity.z};
  movement.velocity = (self.Position() - lastPosition) / dt;
  const Vector3 newHVelocity{movement.velocity.x, 0.0f, movement.velocity.z};
  if (oldHVelocity.SqrMagnitude() < 1e-12f) {
    movement.velocity = Vector3{0.0f, movement.velocity.y, 0.0f};
  } else {
    // The share of the planned motion achieved along its own direction. Planned (3, 0, 4) with a
    // wall leaving (0, 0, 4) gives 16 / 25 = 0.64, so (1.92, 0, 2.56) is kept; the clamp prevents
    // a reversal or a gain.
    const float projectedNewVelocity = Vector3::Dot(newHVelocity, oldHVelocity) / oldHVelocity.SqrMagnitude();
    movement.velocity = oldHVelocity * math::Clamp01(projectedNewVelocity) + Vector3::Up() * movement.velocity.y;
  }

  // The push towards the ground inflates the measured fall: planned -0.2 with a 0.3 push over 0.02
  // s measures -15.2, so the planned value is restored.
  if (movement.velocity.y < velocity.y - 0.001f) {
    if (movement.velocity.y < 0.0f) {
      movement.velocity.y = velocity.y;  // walking off a ledge keeps the computed vertical speed
    } else {
      jumping.holdingJumpButton = false;  // the head hit something
    }
  }

  // A jump has already cleared `grounded`, so it does not come through here to send OnFall or add
  // the platform's velocity a second time.
  if (grounded && !IsGroundedTest()) {
    grounded = false;
    if (TransfersPlatformVelocity()) {
      movement.frameVelocity = movingPlatform.platformVelocity;
      movement.velocity += movingPlatform.platformVelocity;
    }
    SendMessage(Owner(), MotorMessages::OnFall);
    // The push towards the ground found none: undo it.
    self.SetPosition(self.Position() + Vector3::Up() * pushDownOffset);
  } else if (!grounded && IsGroundedTest()) {
    grounded = true;
    jumping.jumping = false;
    StartRoutine(SubtractNewPlatformVelocity());
    SendMessage(Owner(), MotorMessages::OnLand);
  }
  if (!IsActiveAndEnabled() || !(cc = controller.Get())) return;

  // Recorded last, once the position is final, since the next FollowPlatform measures the
  // platform's motion from this point.
  if (MoveWithPlatform()) RecordPlatformPoint(*cc);

  ongroundtest = false;
  climb = false;
}

void CharacterMotor::OnControllerHit(const ControllerHit& hit) {
  if (hit.controller != controller.Get()) return;
  // Of the contacts met while moving down, the one with the most upright normal wins; walls and
  // ceilings are ignored.
  if (hit.normal.y > 0.0f && hit.normal.y > groundNormal.y && hit.moveDirection.y < 0.0f) {
    // A contact within about 0.03 units of the last one (0.001 is a squared distance) keeps the
    // previous normal, which steadies it while standing still.
    if ((hit.point - movement.lastHitPoint).SqrMagnitude() > 0.001f || lastGroundNormal == Vector3::Zero())
      groundNormal = hit.normal;
    else
      groundNormal = lastGroundNormal;
    movingPlatform.hitPlatform = hit.object;
    movement.hitPoint = hit.point;
    movement.frameVelocity = Vector3::Zero();
    ongroundtest = true;
  }
}

// Takes the platform's velocity back out after landing, because FollowPlatform now supplies that
// motion. On the same platform as before, the velocity is already known and is subtracted without
// waiting.
Routine CharacterMotor::SubtractNewPlatformVelocity() {
  if (!TransfersPlatformVelocity()) co_return;
  if (movingPlatform.newPlatform) {
    // The platform just changed: its velocity is known only after the next physics steps.
    const Ref<SceneObject> platform = movingPlatform.activePlatform;
    co_await NextFixedStep{};
    co_await NextFixedStep{};
    if (grounded && platform.Get() == movingPlatform.activePlatform.Get()) co_await NextFrame{};
  }
  movement.velocity -= movingPlatform.platformVelocity;
}

}  // namespace vk
