#pragma once
// Rigidbody: puts its object (and every collider on it and on its children that has no nearer body)
// under the simulation. A dynamic body moves its object after each step; a kinematic body follows
// its object, pushing dynamic bodies out of the way with the velocity of that motion. Moving the
// object of a dynamic body teleports the body (its velocity is kept).
//
// Forces and torques in Force / Acceleration mode accumulate until the next physics step and are
// then applied for that step alone; Impulse and VelocityChange act on the velocity at once.
// Non-finite input is refused with a logged error.
#include <memory>

#include "platform/core/TypeBuilder.h"
#include "platform/physics/PhysicsTypes.h"

namespace vk {

class Collider;
class PhysicsSystem;
struct BodyState;

class Rigidbody : public Component {
  VK_COMPONENT(Rigidbody, Component)
 public:
  float mass = 1.0f;         // kg, > 0
  float drag = 0.0f;         // per second: each step v *= 1 / (1 + drag * dt)
  float angularDrag = 0.05f; // the same for the angular velocity
  bool useGravity = true;
  bool isKinematic = false;
  bool freezeRotation = false;
  // When automaticCenterOfMass is off: the centre of mass in the object's local space.
  // When on, it is the volume-weighted centre of the body's colliders.
  Vector3 centerOfMass;
  bool automaticCenterOfMass = true;

  static void Reflect(TypeBuilder<Rigidbody>& t);

  Rigidbody();
  ~Rigidbody() override;

  void SetMass(float m);
  void SetKinematic(bool kinematic);
  void SetUseGravity(bool use);
  // Fixes the centre of mass (local space) and turns the automatic centre off.
  void SetCenterOfMass(const Vector3& local);
  // The centre of mass in use, local and world.
  Vector3 CenterOfMass() const;
  Vector3 WorldCenterOfMass() const;

  Vector3 Velocity() const;
  void SetVelocity(const Vector3& v);
  Vector3 AngularVelocity() const;  // radians per second, world axes
  void SetAngularVelocity(const Vector3& w);
  // Velocity of a world point moving with the body.
  Vector3 GetPointVelocity(const Vector3& worldPoint) const;

  void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vector3& localForce, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const Vector3& localTorque, ForceMode mode = ForceMode::Force);
  // A force at a world point: the force on the centre of mass plus the torque of its lever arm.
  void AddForceAtPosition(const Vector3& force, const Vector3& worldPoint, ForceMode mode = ForceMode::Force);
  // Explosion push (see docs/physics.md): the centre is lowered by upwardsModifier, the push points
  // from there to the centre of mass and falls off linearly to zero at `radius` (radius 0: no falloff).
  void AddExplosionForce(float force, const Vector3& position, float radius, float upwardsModifier = 0.0f,
                         ForceMode mode = ForceMode::Force);

  // Kinematic motion: sets the object's pose; the body gets there during the next step.
  void MovePosition(const Vector3& position);
  void MoveRotation(const Quaternion& rotation);

  bool IsSleeping() const;
  void Sleep();
  void WakeUp();

  // Registered with a physics system (enabled, on an active object, with a system in the world).
  bool IsInSimulation() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend struct PhysicsAccess;
  std::unique_ptr<BodyState> state;
};

}  // namespace vk
