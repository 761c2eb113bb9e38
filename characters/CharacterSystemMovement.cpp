// Movement requests handed to the motor, body states and move speeds.
#include "characters/CharacterSystem.h"

#include "characters/CharacterMotor.h"
#include "platform/core/World.h"

namespace vk {

void CharacterSystem::MoveTo(Vector3 dir) { Move(dir * GetCurrentMoveSpeed() * spdMovAtkMult); }

void CharacterSystem::Move(Vector3 directionVector) {
  CharacterMotor* motor = Motor.Get();
  // A missing or disabled motor drops the request and keeps its earlier input direction.
  if (motor && motor->IsActiveAndEnabled()) motor->inputMoveDirection = directionVector;
}

void CharacterSystem::MoveToPosition(Vector3 position) {
  float speed = GetCurrentMoveSpeed();
  // Clamping to length 1 gives full speed from afar and a slowdown on arrival: at 5 units length
  // is 1, at 0.5 units the speed is halved.
  Vector3 d = Vector3::ClampMagnitude(position - GetTransform().Position(), 1.0f);
  float length = d.Magnitude();
  Move(d.Normalized() * speed * length * spdMovAtkMult);
  // At the target d is zero and gives no direction to look along, so the rotation stays.
  if (length > 0) {
    float dt = GetWorld().Time().deltaTime;
    GetTransform().SetRotation(
        Quaternion::Slerp(GetTransform().Rotation(), Quaternion::LookRotation(d), dt * length));
  }
}

float CharacterSystem::GetCurrentMoveSpeed() {
  // An index past the presets falls back to 0. The second test still matters for an empty list,
  // where the last speeds are kept.
  if (MovementIndex >= MovementPreset.size()) SetMovementIndex(0);
  if (MovementIndex < MovementPreset.size()) {
    const BodyStatePreset& p = MovementPreset[MovementIndex];
    CurrentMoveSpeed = p.MoveSpeed;
    CurrentMoveSpeedMax = p.MoveSpeedMax;
  }
  return Sprint ? CurrentMoveSpeedMax : CurrentMoveSpeed;
}

void CharacterSystem::Sit() {
  CharacterMotor* motor = Motor.Get();
  // Steps to the next state; RpcChangeState wraps past the end, so three presets cycle 0, 1, 2, 0.
  if (motor && motor->IsGrounded()) SendCommand(&CharacterSystem::CmdChangeState, static_cast<uint8_t>(MovementIndex + 1));
}

void CharacterSystem::Sit(uint8_t state) { SendCommand(&CharacterSystem::CmdChangeState, state); }

void CharacterSystem::CmdChangeState(uint8_t state) { SendRpc(&CharacterSystem::RpcChangeState, state); }

void CharacterSystem::RpcChangeState(uint8_t state) {
  SetMovementIndex(state);
  if (MovementIndex >= MovementPreset.size()) SetMovementIndex(0);
}

}  // namespace vk
