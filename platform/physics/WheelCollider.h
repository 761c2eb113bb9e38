#pragma once
// WheelCollider: a ray-cast wheel on a vehicle's Rigidbody (found on the object or its parents).
// Each physics step it casts a ray down the wheel's suspension, pushes the body up with a spring and
// damper, and applies tyre forces at the contact: drive and brake along the rolling direction and
// grip across it, both limited by a friction circle scaled by the load. See docs/physics.md for the
// model. The driving code sets motorTorque, brakeTorque and steerAngle (usually in PhysicsStep);
// rpm, grounded state and the ground hit are read back after the step.
#include <cstdint>
#include <limits>

#include "platform/core/TypeBuilder.h"
#include "platform/math/Quaternion.h"

namespace vk {

class Collider;
class PhysicsSystem;
class Rigidbody;

struct WheelHit {
  Vector3 point;               // contact point on the ground
  Vector3 normal;              // ground normal
  Collider* collider = nullptr;  // valid during the frame of the step that found it; keep colliderRef
  Ref<Collider> colliderRef;
  Vector3 forwardDir;          // rolling direction on the ground
  Vector3 sidewaysDir;         // to the wheel's right on the ground
  float force = 0.0f;          // suspension force, newtons
  // (wheel rim speed - ground speed) / max(|ground speed|, 1 m/s): > 0 spinning, < 0 locking.
  float forwardSlip = 0.0f;
  // sideways ground speed / max(|rolling speed|, 1 m/s): the tangent of the slip angle.
  float sidewaysSlip = 0.0f;
};

class WheelCollider : public Component {
  VK_COMPONENT(WheelCollider, Component)
 public:
  Vector3 center;                  // top of the suspension travel, object local space
  float radius = 0.5f;
  float mass = 20.0f;              // kg, for the wheel's own spin inertia
  float suspensionDistance = 0.3f; // travel, metres
  float spring = 35000.0f;         // N/m
  float damper = 4500.0f;          // N·s/m
  float targetPosition = 0.5f;     // rest point of the spring: 0 fully extended .. 1 fully compressed
  float forwardFriction = 1.0f;    // grip coefficient along the rolling direction
  float sidewaysFriction = 1.0f;   // grip coefficient across it
  float motorTorque = 0.0f;        // N·m, positive drives forwards
  float brakeTorque = 0.0f;        // N·m, >= 0
  float steerAngle = 0.0f;         // degrees about the wheel's up axis, positive to the right

  static void Reflect(TypeBuilder<WheelCollider>& t);

  WheelCollider();
  ~WheelCollider() override;

  bool IsGrounded() const { return grounded; }
  float Rpm() const;
  // The last step's contact; false (and `hit` untouched) when the wheel is in the air.
  bool GetGroundHit(WheelHit& hit) const;
  // Where the wheel is drawn: its centre on the suspension and its steered, spinning rotation.
  void GetWorldPose(Vector3& position, Quaternion& rotation) const;
  // Suspension compression in metres (0 = fully extended).
  float Compression() const { return compression; }
  Rigidbody* AttachedRigidbody() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsSystem;
  // Step parts, run by the system before the simulation: every wheel's suspension first, so that
  // the loads are known, then every wheel's tyre forces.
  void StepSuspension(float dt);
  void StepFriction(float dt);
  bool ValidFields();

  PhysicsSystem* system = nullptr;
  size_t registryIndex = std::numeric_limits<size_t>::max();
  Rigidbody* body = nullptr;  // resolved each step
  bool grounded = false;
  WheelHit hit;
  float compression = 0.0f;
  float previousCompression = 0.0f;
  bool hadContact = false;
  float load = 0.0f;
  float spinSpeed = 0.0f;  // rad/s
  float spinAngle = 0.0f;  // degrees, for drawing
  bool warnedFields = false;
};

}  // namespace vk
