/*
 * PhysicsStep and FrameUpdate both lead to Feed, and the motor's useFixedUpdate flag picks which
 * of them acts, so a motor is not fed from both. Feed turns the agent's desired velocity into a
 * motor input through MotorInputFor.
 */
#include "ai/AgentMotorBridge.h"

#include "characters/CharacterMotor.h"
#include "platform/core/SceneObject.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/CharacterController.h"

namespace vk {

void AgentMotorBridge::Reflect(TypeBuilder<AgentMotorBridge>& t) {
  t.Field("agent", &AgentMotorBridge::agent)
      .Field("motor", &AgentMotorBridge::motor)
      .Field("baseFromController", &AgentMotorBridge::baseFromController);
}

void AgentMotorBridge::OnCreate() {
  if (!agent) agent = Owner().GetComponent<NavMeshAgent>();
  if (!motor) motor = Owner().GetComponent<CharacterMotor>();
  if (NavMeshAgent* a = agent.Get()) a->updatePosition = false;
}

Vector3 AgentMotorBridge::MotorInputFor(const CharacterMotor& m, const Vector3& desired) {
  Vector3 flat{desired.x, 0.0f, desired.z};
  float speed = flat.Magnitude();
  // Guards the division by speed below.
  if (speed < 1e-4f) return Vector3::Zero();
  Vector3 local = m.GetTransform().InverseTransformDirection(flat);
  float top = m.MaxSpeedInDirection(local);
  // Written as a negation so that a NaN top speed also gives zero input.
  if (!(top > 0.0f)) return Vector3::Zero();
  float share = speed / top;
  if (share > 1.0f) share = 1.0f;
  // Dividing by speed leaves a unit direction: speed 3 with top 6 gives length 0.5, speed 9 gives
  // 1.
  return flat * (share / speed);
}

void AgentMotorBridge::Feed() {
  NavMeshAgent* a = agent.Get();
  CharacterMotor* m = motor.Get();
  if (!a || !m || !m->isEnabled) return;
  a->updatePosition = false;  // the motor owns the transform while the bridge runs
  // The motor reshapes the capsule per body state: keep the agent at the capsule's foot.
  if (baseFromController)
    if (auto* cc = Owner().GetComponent<CharacterController>()) a->baseOffset = cc->height * 0.5f - cc->center.y;
  // An inactive agent yields zero, so the motor does not keep the last input.
  m->inputMoveDirection = a->IsActiveAndEnabled() ? MotorInputFor(*m, a->DesiredVelocity()) : Vector3::Zero();
}

void AgentMotorBridge::PhysicsStep() {
  if (CharacterMotor* m = motor.Get(); m && m->useFixedUpdate) Feed();
}

void AgentMotorBridge::FrameUpdate() {
  if (CharacterMotor* m = motor.Get(); m && !m->useFixedUpdate) Feed();
}

void AgentMotorBridge::OnDisable() {
  if (CharacterMotor* m = motor.Get()) m->inputMoveDirection = Vector3::Zero();
}

}  // namespace vk
