#pragma once
// AgentMotorBridge: lets a navigation agent steer a character that its motor moves. The agent on
// the same object is switched to following its object (it plans and reports a desired velocity
// but never writes the transform); every motor update the bridge hands that velocity to the
// motor as its input direction, scaled so the motor moves at the agent's speed. The motor alone
// moves the body (gravity, stairs, slopes, collisions); the agent follows the body on the mesh.
//
// Disabling the bridge stops the character (input cleared); the agent keeps following the body.
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class CharacterMotor;
class NavMeshAgent;

class AgentMotorBridge : public Behaviour {
  VK_COMPONENT(AgentMotorBridge, Behaviour)
 public:
  Ref<NavMeshAgent> agent;   // found on the object at creation when unset
  Ref<CharacterMotor> motor;
  // Keeps the agent's baseOffset at the character controller's foot (the object's height above
  // the bottom of the capsule), following the body state's capsule.
  bool baseFromController = true;

  static void Reflect(TypeBuilder<AgentMotorBridge>& t);

  void OnCreate() override;
  void PhysicsStep() override;
  void FrameUpdate() override;
  void OnDisable() override;

  // The motor input for a desired world velocity: the direction, with a length that is the share
  // of the motor's top speed in that direction (at most 1).
  static Vector3 MotorInputFor(const CharacterMotor& motor, const Vector3& desiredVelocity);

 private:
  void Feed();
};

}  // namespace vk
