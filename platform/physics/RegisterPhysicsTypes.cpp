/*
 * Passes the physics component classes to the type registry one after another, with the Collider
 * base ahead of the sphere and terrain colliders that derive from it; registration is by explicit
 * call, so a new component class needs its own line in this list.
 */
#include "platform/physics/RegisterPhysicsTypes.h"

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Ragdoll.h"
#include "platform/physics/RagdollJoint.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/physics/WheelCollider.h"

namespace vk {

void RegisterPhysicsTypes() {
  TypeRegistry::Add<Collider>();
  TypeRegistry::Add<BoxCollider>();
  TypeRegistry::Add<SphereCollider>();
  TypeRegistry::Add<CapsuleCollider>();
  TypeRegistry::Add<MeshCollider>();
  TypeRegistry::Add<TerrainCollider>();
  TypeRegistry::Add<CharacterController>();
  TypeRegistry::Add<Rigidbody>();
  TypeRegistry::Add<WheelCollider>();
  TypeRegistry::Add<RagdollJoint>();
  TypeRegistry::Add<Ragdoll>();
}

}  // namespace vk
