/*
 * Connects a shape component to its world's physics system and answers queries about that one
 * shape. Enabling registers the collider, and disabling or destroying it removes it. The setters
 * only mark it dirty; the shape is rebuilt at the system's next flush. Queries therefore flush
 * first, push a deferred pose if there is one, and only then read the shape and its transform.
 */
#include "platform/physics/Collider.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/physics/PhysicsAccess.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/PhysicsWorldParts.h"
#include "platform/physics/RayRefine.h"

namespace vk {

void WarnNoPhysicsSystem(World& world, const char* component) {
  // One list serves every world in the process, so the lock covers both the lookup and the insert.
  // Otherwise two threads could both report the same world.
  static std::mutex mutex;
  static std::vector<uint32_t> warned;
  std::lock_guard lock(mutex);
  if (std::find(warned.begin(), warned.end(), world.WorldId()) != warned.end()) return;
  warned.push_back(world.WorldId());
  Log::Warning("{}: this world has no PhysicsSystem; physics components do nothing", component);
}

void Collider::Reflect(TypeBuilder<Collider>& t) {
  t.Field("center", &Collider::center).Field("isTrigger", &Collider::isTrigger);
}

Collider::Collider() : state(std::make_unique<ColliderState>()) {}

Collider::~Collider() {
  if (state->system) state->system->RemoveCollider(*this);
}

void Collider::Register() {
  // Makes a repeated call harmless: a registered collider is not added twice.
  if (state->system) return;
  PhysicsSystem* system = GetWorld().GetSystem<PhysicsSystem>();
  if (!system) {
    WarnNoPhysicsSystem(GetWorld(), TypeName().c_str());
    return;
  }
  system->AddCollider(*this);
}

void Collider::OnEnable() { Register(); }

void Collider::OnDisable() {
  if (state->system) state->system->RemoveCollider(*this);
}

void Collider::SetCenter(const Vector3& c) {
  center = c;
  if (state->system) state->system->MarkDirty(*this);
}

void Collider::SetTrigger(bool trigger) {
  isTrigger = trigger;
  if (state->system) state->system->MarkDirty(*this);
}

void Collider::Rebuild() {
  if (state->system) state->system->MarkDirty(*this);
}

PhysicsSystem* Collider::System() const { return state->system; }

uint64_t Collider::StableId() const { return state->stableId; }

bool Collider::IsInSimulation() const {
  if (!state->system) return false;
  // A pending rebuild has to finish first, or the answer would describe the fields before the last
  // edit.
  state->system->Flush();
  return state->shape != nullptr;
}

Rigidbody* Collider::AttachedRigidbody() const {
  if (state->system) {
    state->system->Flush();
    // A child of a compound names that body directly. A standalone collider under a body, such as
    // a trigger, has only attachedBody.
    return state->compoundBody ? state->compoundBody : state->attachedBody;
  }
  return Owner().GetComponentInParent<Rigidbody>();
}

namespace {

// The world transform of the collider's shape as simulated, if it is simulated.
bool ShapeWorldTransform(const ColliderState& st, btTransform& out) {
  if (st.object) {
    out = st.object->getWorldTransform();
    return true;
  }
  if (st.compoundBody && st.childIndex >= 0) {
    const BodyState& bs = PhysicsAccess::State(*st.compoundBody);
    if (!bs.body || !bs.compound || st.childIndex >= bs.compound->getNumChildShapes()) return false;
    // The child's transform is relative to the body, so the two are multiplied. With an unrotated
    // body at x = 10 and a child at x = 2, the shape is at x = 12.
    out = bs.body->getWorldTransform() * bs.compound->getChildTransform(st.childIndex);
    return true;
  }
  return false;
}

struct SingleRayCallback : public btCollisionWorld::RayResultCallback {
  btVector3 normal{0, 1, 0};
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // Lowering the closest fraction makes Bullet ignore anything farther along the ray, so the
    // last result stored is the nearest.
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    normal = r.m_hitNormalLocal;
    (void)normalInWorldSpace;  // rayTestSingle reports convex and concave normals in world space
    return r.m_hitFraction;
  }
};

}  // namespace

Bounds Collider::GetBounds() const {
  if (state->system) state->system->Flush();
  if (state->system && state->poseDeferred) state->system->SyncDeferredPoses();
  btTransform t;
  if (!state->shape || !ShapeWorldTransform(*state, t)) return Bounds{GetTransform().Position(), Vector3::Zero()};
  btVector3 lo, hi;
  state->shape->getAabb(t, lo, hi);
  return Bounds::FromMinMax(FromBt(lo), FromBt(hi));
}

bool Collider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
  if (!state->system) return false;
  state->system->Flush();
  if (state->poseDeferred) state->system->SyncDeferredPoses();
  btTransform t;
  if (!state->shape || !ShapeWorldTransform(*state, t)) return false;
  // Written as a negated comparison so that a NaN distance is rejected along with zero and
  // negative ones.
  if (!ray.origin.IsFinite() || !ray.direction.IsFinite() || !(maxDistance > 0.0f)) return false;
  // The ray needs a finite end point, so an infinite distance becomes 100000.
  float length = std::isfinite(maxDistance) ? maxDistance : 1e5f;
  Vector3 dir = ray.direction.Normalized();
  if (dir.SqrMagnitude() == 0.0f) return false;
  btTransform from(btQuaternion::getIdentity(), ToBt(ray.origin));
  btTransform to(btQuaternion::getIdentity(), ToBt(ray.origin + dir * length));
  SingleRayCallback cb;
  btCollisionObject proxy;  // carries the shape and pose for the single test
  proxy.setCollisionShape(state->shape.get());
  proxy.setWorldTransform(t);
  btCollisionWorld::rayTestSingle(from, to, &proxy, state->shape.get(), t, cb);
  if (!cb.hasHit()) return false;
  btScalar fraction = cb.m_closestHitFraction;
  btVector3 normal = cb.normal;
  bool exact = false;
  // When refinement applies but finds no exact hit, Bullet's hit is dropped and the ray counts as
  // a miss.
  if (RefineRayHit(*state->shape, t, from.getOrigin(), to.getOrigin(), exact, fraction, normal) && !exact) return false;
  // Fractions run from 0 to 1 over the whole ray: 0.25 of a length of 20 is a distance of 5.
  float distance = fraction * length;
  PhysicsSystem::FillHit(hit, const_cast<Collider*>(this), ray.origin + dir * distance, FromBt(normal), distance);
  return true;
}

}  // namespace vk
