#pragma once
// A platform for trying the motor out (test and demonstration scenes): moves its object at a
// constant velocity, turning back after `travel` metres (0: never), and turns it about the world's
// vertical axis at `angularSpeed` degrees per second. It moves in the physics step and pushes its
// new pose to the physics world at once, so put it before the characters that ride it (earlier in
// creation order): their moves in the same step then meet it where it is.
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class CharacterMotorTestPlatform : public Behaviour {
  VK_COMPONENT(CharacterMotorTestPlatform, Behaviour)
 public:
  Vector3 velocity;          // units per second, world space
  float travel = 0.0f;       // metres before it turns back (0 = goes on)
  float angularSpeed = 0.0f; // degrees per second about world Y
  float travelled = 0.0f;    // along the current leg

  static void Reflect(TypeBuilder<CharacterMotorTestPlatform>& t) {
    t.Field("velocity", &CharacterMotorTestPlatform::velocity)
        .Field("travel", &CharacterMotorTestPlatform::travel)
        .Field("angularSpeed", &CharacterMotorTestPlatform::angularSpeed)
        .Field("travelled", &CharacterMotorTestPlatform::travelled);
  }
  void PhysicsStep() override;
};

}  // namespace vk
