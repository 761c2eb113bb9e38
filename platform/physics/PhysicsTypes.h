#pragma once
// Small value types shared by the physics components and queries.
#include <cstdint>

namespace vk {

// How AddForce / AddTorque interpret their vector.
enum class ForceMode : uint8_t {
  Force = 0,           // newtons, applied over the next step (mass matters)
  Acceleration = 1,    // m/s², applied over the next step (mass ignored)
  Impulse = 2,         // N·s, changes the velocity at once (mass matters)
  VelocityChange = 3,  // m/s, changes the velocity at once (mass ignored)
};

// Whether a query reports trigger colliders.
enum class QueryTriggers : uint8_t {
  UseGlobal = 0,  // PhysicsSettings::queriesHitTriggers
  Ignore = 1,
  Collide = 2,
};

// What a CharacterController::Move touched, as bits.
enum CollisionFlags : uint8_t {
  CollisionNone = 0,
  CollisionSides = 1,
  CollisionAbove = 2,
  CollisionBelow = 4,
};

}  // namespace vk
