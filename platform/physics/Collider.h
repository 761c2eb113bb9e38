#pragma once
// Collider: the base of every collision shape component. A collider on an object that has a
// Rigidbody (on itself or a parent) becomes part of that body; otherwise it is static and follows
// its object when the object is moved. Triggers never block anything: they report overlaps with
// rigid bodies and character controllers through OnTriggerEnter / Stay / Exit.
//
// Fields may be written directly (content, console): the physics system notices the change before
// its next step. The setters apply at once, so a query right after them sees the new shape. A
// system told not to watch static colliders' fields (PhysicsSystem::SetStaticFieldsWatched) notices
// a static collider's change only through the setters, Rebuild() or a write by name
// (TypeInfo::SetField, as the console does).
// A collider whose fields are invalid (a non-positive size, an empty mesh) logs one error and
// stays out of the simulation until they are fixed.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/TypeBuilder.h"
#include "platform/math/Bounds.h"
#include "platform/math/Ray.h"
#include "platform/physics/RaycastHit.h"

class btCollisionShape;

namespace vk {

class PhysicsSystem;
class Rigidbody;
struct ColliderState;

class Collider : public Component {
  VK_COMPONENT(Collider, Component)
 public:
  // Offset of the shape from the object's origin, in the object's local space (scaled with it).
  Vector3 center;
  bool isTrigger = false;

  static void Reflect(TypeBuilder<Collider>& t);

  Collider();
  ~Collider() override;

  void SetCenter(const Vector3& c);
  void SetTrigger(bool trigger);

  // The rigid body this collider moves with (nearest Rigidbody on the object or its parents), or null.
  Rigidbody* AttachedRigidbody() const;
  // Registered with a physics system and holding a valid shape.
  bool IsInSimulation() const;
  // World bounds as simulated; zero extents when not in the simulation.
  Bounds GetBounds() const;
  // Id that orders query results and contacts the same way on every peer: colliders registered in
  // the same order get the same ids. 0 until first registered.
  uint64_t StableId() const;
  // Ray against this collider alone.
  bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const;
  PhysicsSystem* System() const;
  // Rebuilds the shape from the current fields before the next query or step (needed after editing
  // large data in place, such as mesh vertices or terrain heights).
  void Rebuild();

  void OnEnable() override;
  void OnDisable() override;
  void OnFieldWritten() override { Rebuild(); }

 protected:
  // A shape for the current fields at the given absolute world scale, or null with the reason.
  virtual std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale, std::string& error) = 0;
  // Whether the shape's own fields changed since RememberShapeFields. Called every step: keep it cheap.
  virtual bool ShapeFieldsChanged() const = 0;
  virtual void RememberShapeFields() = 0;
  // Whether the shape may join a moving rigid body (convex primitives can; meshes and terrain cannot).
  virtual bool CanJoinBody() const { return true; }
  // Origin of the built shape in the object's local space, before scale (default: center).
  virtual Vector3 ShapeOrigin() const { return center; }
  // Whether the shape stays upright whatever the object's rotation (the controller's capsule).
  virtual bool KeepsUpright() const { return false; }
  // Registers with the world's physics system if there is one (warns once per world otherwise).
  void Register();

 private:
  friend struct PhysicsAccess;
  std::unique_ptr<ColliderState> state;
};

}  // namespace vk
