// The velocity side of CharacterMotor: input to desired velocity, acceleration limits, sliding,
// gravity and jumps.
#include <algorithm>
#include <cmath>
#include <limits>

#include "characters/CharacterMotor.h"
#include "characters/MotorMessages.h"
#include "platform/core/Messages.h"
#include "platform/core/SceneObject.h"
#include "platform/math/Scalar.h"

namespace vk {

float CharacterMotor::MaxSpeedInDirection(Vector3 desiredMovementDirection) const {
  const Vector3 d{desiredMovementDirection.x, 0.0f, desiredMovementDirection.z};
  if (d.SqrMagnitude() == 0.0f || !d.IsFinite()) return 0.0f;
  const Vector3 u = d.Normalized();
  if (u.SqrMagnitude() == 0.0f) return 0.0f;
  // The radius of the ellipse with semi-axes `side` (X) and `ahead` (Z) in direction u:
  // 1 / sqrt((u.x / side)^2 + (u.z / ahead)^2). An axis whose speed is not positive allows no
  // motion with a component along it.
  const float ahead = u.z > 0.0f ? maxForwardSpeed : maxBackwardsSpeed;
  const float side = maxSidewaysSpeed;
  auto term = [](float component, float speed) {
    if (component == 0.0f) return 0.0f;
    if (!(speed > 0.0f)) return std::numeric_limits<float>::infinity();
    const float r = component / speed;
    return r * r;
  };
  const float sum = term(u.x, side) + term(u.z, ahead);
  if (!(sum > 0.0f) || !std::isfinite(sum)) return 0.0f;
  return boostMults / std::sqrt(sum);
}

float CharacterMotor::CalculateJumpVerticalSpeed(float targetJumpHeight) const {
  // From the jump height and gravity, the vertical speed that reaches that height.
  return std::sqrt(std::max(0.0f, 2.0f * targetJumpHeight * gravity));
}

Vector3 CharacterMotor::AdjustGroundVelocityToNormal(Vector3 hVelocity, Vector3 normal) {
  const Vector3 sideways = Vector3::Cross(Vector3::Up(), hVelocity);
  return Vector3::Cross(sideways, normal).Normalized() * hVelocity.Magnitude();
}

Vector3 CharacterMotor::GetDesiredHorizontalVelocity() const {
  const Transform& self = GetTransform();
  const Vector3 desiredLocalDirection = self.InverseTransformDirection(inputMoveDirection);
  float maxSpeed = MaxSpeedInDirection(desiredLocalDirection);
  if (grounded) {
    // Slower up a slope, as the curve says: the angle of the current velocity above the horizontal.
    const float rise = math::Clamp(movement.velocity.Normalized().y, -1.0f, 1.0f);
    const float movementSlopeAngle = std::asin(rise) * math::kRad2Deg;
    maxSpeed *= slopeSpeedMultiplier.Evaluate(movementSlopeAngle);
  }
  return self.TransformDirection(desiredLocalDirection * maxSpeed);
}

Vector3 CharacterMotor::ApplyInputVelocityChange(Vector3 velocity) {
  if (!canControl) inputMoveDirection = Vector3::Zero();

  Vector3 desiredVelocity;
  if (grounded && TooSteep()) {
    // Down the slope, steered by the input.
    Vector3 downhill = Vector3{groundNormal.x, 0.0f, groundNormal.z}.Normalized();
    const Vector3 projectedMoveDir = Vector3::Project(inputMoveDirection, downhill);
    desiredVelocity = downhill + projectedMoveDir * sliding.speedControl +
                      (inputMoveDirection - projectedMoveDir) * sliding.sidewaysControl;
    desiredVelocity *= sliding.slidingSpeed;
  } else {
    desiredVelocity = GetDesiredHorizontalVelocity();
  }

  if (movingPlatform.enabled && movingPlatform.movementTransfer == MovementTransferOnJump::PermaTransfer) {
    // The platform's velocity is carried through the air as it is: scaled up (as once written, × 10)
    // it flung riders many metres past their platform.
    desiredVelocity += movement.frameVelocity;
    desiredVelocity.y = 0.0f;
  }

  if (grounded)
    desiredVelocity = AdjustGroundVelocityToNormal(desiredVelocity, groundNormal);
  else
    velocity.y = 0.0f;

  const float maxVelocityChange = (grounded ? maxGroundAcceleration : maxAirAcceleration) * DeltaTime();

  // A sharp change of direction closes half the gap at once; the acceleration limit then applies
  // to what is left, so the result never passes the desired velocity.
  if (Vector3::Dot(velocity.Normalized(), desiredVelocity.Normalized()) < 0.9f)
    velocity = Vector3::Lerp(velocity, desiredVelocity, 0.5f);

  Vector3 velocityChangeVector = desiredVelocity - velocity;
  if (velocityChangeVector.SqrMagnitude() > maxVelocityChange * maxVelocityChange)
    velocityChangeVector = velocityChangeVector.Normalized() * maxVelocityChange;

  if (grounded || canControl) velocity += velocityChangeVector;

  if (grounded) velocity.y = std::min(velocity.y, 0.0f);
  return velocity;
}

Vector3 CharacterMotor::ApplyGravityAndJumping(Vector3 velocity) {
  if (climb) return velocity;  // a ladder holds the character: no gravity, no jump

  const float now = Now();
  const float dt = DeltaTime();
  if (!inputJump || !canControl) {
    jumping.holdingJumpButton = false;
    jumping.lastButtonDownTime = -100.0f;
  }
  if (inputJump && jumping.lastButtonDownTime < 0.0f && canControl) jumping.lastButtonDownTime = now;

  if (grounded) {
    velocity.y = std::min(0.0f, velocity.y) - gravity * dt;
  } else {
    // Twice the gravity in the air; holding the button through the first part of the jump
    // cancels some of it, for a higher jump.
    velocity.y = movement.velocity.y - 2.0f * gravity * dt;
    if (jumping.jumping && jumping.holdingJumpButton) {
      const float riseSpeed = CalculateJumpVerticalSpeed(jumping.baseHeight);
      if (riseSpeed > 0.0f && now < jumping.lastStartTime + jumping.extraHeight / riseSpeed)
        velocity += jumping.jumpDir * (gravity * dt);
    }
    velocity.y = std::max(velocity.y, -maxFallSpeed);
  }

  if (grounded) {
    if (jumping.enabled && canControl && (now - jumping.lastButtonDownTime < 0.2f)) {
      grounded = false;
      jumping.jumping = true;
      jumping.lastStartTime = now;
      jumping.lastButtonDownTime = -100.0f;
      jumping.holdingJumpButton = true;
      // Up, leaning towards the ground normal by the (clamped) fraction.
      jumping.jumpDir = Vector3::Slerp(Vector3::Up(), groundNormal,
                                       TooSteep() ? jumping.steepPerpAmount : jumping.perpAmount);
      if (jumping.jumpDir.SqrMagnitude() < 1e-6f) jumping.jumpDir = Vector3::Up();  // no ground contact yet
      velocity.y = 0.0f;
      velocity += jumping.jumpDir * CalculateJumpVerticalSpeed(jumping.baseHeight);
      if (TransfersPlatformVelocity()) {
        movement.frameVelocity = movingPlatform.platformVelocity;
        velocity += movingPlatform.platformVelocity;
      }
      SendMessage(Owner(), MotorMessages::OnJump);
    } else {
      jumping.holdingJumpButton = false;
    }
  }
  return velocity;
}

}  // namespace vk
