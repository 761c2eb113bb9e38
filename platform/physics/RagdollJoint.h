#pragma once
// RagdollJoint: joins this object's Rigidbody to another (by default the nearest Rigidbody among its
// parents) with a cone-twist joint: the body may twist about `axis` by up to twistLimit degrees and
// swing away from it by up to swingLimit1 / swingLimit2 degrees. The anchor is in this object's
// local space. Joined bodies do not collide with each other unless enableCollision is set.
#include <limits>
#include <memory>

#include "platform/core/TypeBuilder.h"

class btTypedConstraint;

namespace vk {

class PhysicsSystem;
class Rigidbody;

class RagdollJoint : public Component {
  VK_COMPONENT(RagdollJoint, Component)
 public:
  Ref<Rigidbody> connectedBody;
  Vector3 anchor;
  Vector3 axis{1.0f, 0.0f, 0.0f};
  float swingLimit1 = 30.0f;
  float swingLimit2 = 30.0f;
  float twistLimit = 20.0f;
  bool enableCollision = false;

  static void Reflect(TypeBuilder<RagdollJoint>& t);

  RagdollJoint();
  ~RagdollJoint() override;

  // Whether the joint currently binds two simulated bodies.
  bool IsActive() const { return constraint != nullptr; }
  Rigidbody* Body() const { return bodyB; }
  Rigidbody* ConnectedBody() const { return bodyA; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsSystem;
  bool FieldsChanged() const;
  void RememberFields();

  PhysicsSystem* system = nullptr;
  size_t registryIndex = std::numeric_limits<size_t>::max();
  bool dirty = true;
  std::unique_ptr<btTypedConstraint> constraint;
  Rigidbody* bodyA = nullptr;  // connected (parent) body
  Rigidbody* bodyB = nullptr;  // this object's body
  // What the constraint was built from.
  Rigidbody* builtConnected = nullptr;
  Vector3 builtAnchor;
  Vector3 builtAxis;
  float builtSwing1 = 0.0f, builtSwing2 = 0.0f, builtTwist = 0.0f;
  bool builtCollision = false;
};

}  // namespace vk
