#pragma once
// CharacterMotor: moves a character with its capsule CharacterController. Each update turns the
// requested move direction into a velocity (acceleration limits, an elliptic speed limit, a slope
// speed curve, sliding down ground steeper than the slope limit, gravity that doubles in the air,
// jumps whose height grows while the button is held, ladders) and rides the ground it stands on
// when that ground moves or turns. It reports "OnFall", "OnLand", "OnJump" and
// "OnExternalVelocity" as named messages to its own object (no receiver required), and gives the
// capsule the shape of the current body state.
//
// On a copy that does not simulate the character (isEnabled false: a remote player's character)
// it only keeps `grounded` up to date from a short ray against the ground layer.
//
// The update runs in the physics step when useFixedUpdate (the default), else once per frame.
// Platforms that move must do so earlier in the same physics step (earlier in creation order) and
// sync their pose to the physics world, so that the moves below see where they are.
#include <vector>

#include "characters/CharacterMotorJumping.h"
#include "characters/CharacterMotorMovement.h"
#include "characters/CharacterMotorMovingPlatform.h"
#include "characters/CharacterMotorSliding.h"
#include "characters/MotorPreset.h"
#include "platform/core/TypeBuilder.h"
#include "platform/math/Curve.h"
#include "platform/math/Vector3.h"

namespace vk {

class CharacterController;

class CharacterMotor : public Behaviour {
  VK_COMPONENT(CharacterMotor, Behaviour)
 public:
  bool canControl = true;     // input is accepted; when false input is cleared and jumping is off
  bool isEnabled = true;      // this machine simulates the character (else: ground test only)
  float boostMults = 1.0f;    // scales every maximum speed
  float maxForwardSpeed = 5.0f;
  float maxSidewaysSpeed = 5.0f;
  float maxBackwardsSpeed = 5.0f;
  std::vector<::vk::MotorPreset> MotorPreset{::vk::MotorPreset{}};  // capsule per body state
  int MovementIndex = 0;      // current body state
  bool useFixedUpdate = true;
  Curve slopeSpeedMultiplier{{-90.0f, 1.0f}, {0.0f, 1.0f}, {90.0f, 0.0f}};  // by slope angle, degrees
  float maxGroundAcceleration = 30.0f;
  float maxAirAcceleration = 20.0f;
  float gravity = 10.0f;
  float maxFallSpeed = 20.0f;
  Vector3 inputMoveDirection;  // requested move, world space (its length scales the speed)
  bool inputJump = false;      // jump button held
  bool climb = false;          // a ladder holds the character during this update
  CharacterMotorMovement movement;
  CharacterMotorJumping jumping;
  CharacterMotorMovingPlatform movingPlatform;
  CharacterMotorSliding sliding;
  bool grounded = true;
  Vector3 groundNormal;
  Vector3 lastGroundNormal;
  Ref<CharacterController> controller;  // found on the object at creation
  int layerMask = 8;           // layer NUMBER (not a mask) of the remote ground test
  bool ongroundtest = false;   // a ground contact was met during this update

  static void Reflect(TypeBuilder<CharacterMotor>& t);

  void OnCreate() override;
  void PhysicsStep() override;
  void FrameUpdate() override;
  void OnControllerHit(const ControllerHit& hit) override;

  // Clears the input (death and revival).
  void Reset();
  // Sets `climb` and moves the character straight up by speed x frame time (down when negative).
  void Climb(float speed);
  void SetControllable(bool controllable) { canControl = controllable; }
  // Throws the character: airborne with this velocity. Sends "OnExternalVelocity".
  void SetVelocitys(Vector3 velocity);

  bool IsJumping() const { return jumping.jumping; }
  bool IsSliding() const { return grounded && sliding.enabled && TooSteep(); }
  bool IsTouchingCeiling() const;
  bool IsGrounded() const { return grounded; }
  Vector3 GetDirection() const { return inputMoveDirection; }
  // The current ground is steeper than the controller's slope limit.
  bool TooSteep() const;
  // A walkable-or-not ground contact was met by the last move.
  bool IsGroundedTest() const { return groundNormal.y > 0.01f; }

  // The speed limit for a move in this direction (character space): an ellipse with the sideways
  // speed on X and the forward or backward speed on Z, scaled by boostMults. 0 for no direction.
  float MaxSpeedInDirection(Vector3 desiredMovementDirection) const;
  float CalculateJumpVerticalSpeed(float targetJumpHeight) const;

  // One update of the motor (the physics step or the frame, see useFixedUpdate).
  void UpdateFunction();

 private:
  Vector3 ApplyInputVelocityChange(Vector3 velocity);
  Vector3 ApplyGravityAndJumping(Vector3 velocity);
  Vector3 GetDesiredHorizontalVelocity() const;
  static Vector3 AdjustGroundVelocityToNormal(Vector3 hVelocity, Vector3 normal);
  bool MoveWithPlatform() const;
  bool TransfersPlatformVelocity() const;
  void UpdatePlatformVelocity();
  void ApplyPreset(CharacterController& cc);
  void RemoteGroundTest(CharacterController& cc);
  void FollowPlatform(CharacterController& cc);
  void RecordPlatformPoint(const CharacterController& cc);
  Routine SubtractNewPlatformVelocity();
  // Game time as the algorithms read it: the fixed-step clock inside a physics step.
  float Now() const;
  float DeltaTime() const;
};

}  // namespace vk
