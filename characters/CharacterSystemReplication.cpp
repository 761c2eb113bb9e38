// Replication of position and heading: rate-limited sends, and interpolation on copies that
// follow them.
#include "characters/CharacterSystem.h"

#include "characters/CharacterMotor.h"
#include "platform/core/World.h"
#include "platform/math/Scalar.h"

namespace vk {

namespace {
constexpr float kPositionFollow = 0.6f;  // share of the gap closed each frame
constexpr float kVelocitySmoothing = 30.0f;
}  // namespace

bool CharacterSystem::Interpolates() const {
  if (NetID != -1) return !IsMine;
  return !IsServer() && IsClient();
}

void CharacterSystem::TransformReplication() {
  Transform& t = GetTransform();
  const float now = static_cast<float>(GetWorld().Time().time);
  const float dt = GetWorld().Time().deltaTime;

  // 1. The motor simulates only where this machine owns the character's movement.
  if (CharacterMotor* motor = Motor.Get()) {
    motor->MovementIndex = MovementIndex;
    motor->isEnabled = IsMine || isServerControl;
  }

  // 2. Sending, rate-limited. A rate of 0 or less sends nothing.
  if (currentSendingRate > 0 && now > timeTmpsending + 1.0f / currentSendingRate) {
    if (IsAlive) {
      if (IsMine) {
        SendCommand(&CharacterSystem::CmdUpdateTransform, t.Position(), t.EulerAngles().y);
      } else if (IsServer() && !IsLocalPlayer() && NetID == -1) {
        SendRpc(&CharacterSystem::RpcUpdateTransform, t.Position(), t.EulerAngles().y);
      }
    }
    timeTmpsending = now;
  }

  // 4. Interpolation on copies that follow replicated updates.
  if (Interpolates() && receivedTransform) {
    float u = latencyTime > 0 ? math::Clamp01((now - timeLastTrip) / latencyTime) : 1.0f;
    if (!t.Parent()) {
      positionInterpolate = Vector3::Lerp(positionLate, positionSync, u);
      t.SetPosition(Vector3::Lerp(t.Position(), positionInterpolate, kPositionFollow));
    }
    Vector3 e = t.EulerAngles();
    Quaternion target = Quaternion::Euler(e.x, rotationYSync, e.z);
    rotationInterpolate = Quaternion::Lerp(t.Rotation(), target, u);
    t.SetRotation(rotationInterpolate);
  }

  // 5. Velocity estimate; a frame that took no time tells nothing.
  if (dt > 0) {
    Vector3 moved = (t.Position() - previousPosition) / dt;
    MoveVelocity = Vector3::Lerp(MoveVelocity, moved, dt * kVelocitySmoothing);
    previousPosition = t.Position();
    MoveVelocity.y = 0;
  }

  // 6. Move animation.
  if (t.Parent()) {
    MoveVelocity = Vector3::Zero();
    PlayMoveAnimation(0);
  } else {
    CharacterMotor* motor = Motor.Get();
    if (!motor || motor->IsGrounded()) PlayMoveAnimation(MoveVelocity.Magnitude());
  }
}

void CharacterSystem::CmdUpdateTransform(Vector3 position, float rotationY) {
  SendRpc(&CharacterSystem::RpcUpdateTransform, position, rotationY);
}

void CharacterSystem::RpcUpdateTransform(Vector3 newposition, float rotationY) {
  const float now = static_cast<float>(GetWorld().Time().time);
  positionLate = positionLastTrip;
  positionSync = newposition;
  rotationYSync = rotationY;
  // The first update has no previous arrival to measure against: it snaps.
  latencyTime = receivedTransform ? now - timeLastTrip : 0.0f;
  timeLastTrip = now;
  positionLastTrip = newposition;
  positionInterpolate = GetTransform().Position();
  rotationInterpolate = GetTransform().Rotation();
  if (!receivedTransform) positionLate = newposition;
  receivedTransform = true;
  ++transformUpdatesReceived;
}

}  // namespace vk
