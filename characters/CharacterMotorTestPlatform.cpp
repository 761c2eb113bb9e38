/*
 * Advances its object along `velocity` once per physics step, reversing when the next step would
 * overrun `travel`, and does nothing for non-finite speeds or a step without duration.
 */
#include "characters/CharacterMotorTestPlatform.h"

#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/physics/PhysicsSystem.h"

namespace vk {

void CharacterMotorTestPlatform::PhysicsStep() {
  const float dt = GetWorld().Time().deltaTime;
  if (!(dt > 0.0f) || !velocity.IsFinite() || !std::isfinite(angularSpeed)) return;
  Transform& t = GetTransform();
  const float step = velocity.Magnitude() * dt;
  // With travel 5, travelled 4.95 and step 0.1, it reverses first and starts the new leg at 0.1.
  if (travel > 0.0f && travelled + step > travel) {
    velocity = -velocity;
    travelled = 0.0f;
  }
  travelled += step;
  t.SetPosition(t.Position() + velocity * dt);
  if (angularSpeed != 0.0f) t.Rotate(Vector3{0.0f, angularSpeed * dt, 0.0f}, true);
  if (PhysicsSystem* physics = GetWorld().GetSystem<PhysicsSystem>()) physics->SyncTransforms();
}

}  // namespace vk
