#pragma once
// Bullet result callbacks behind the queries, the controller's sweeps and the wheels' rays: layer
// and trigger filtering, exclusions, and deterministic choice between equally near hits (lower
// stable collider id wins). Internal to the physics layer.
#include <vector>

#include "platform/physics/PhysicsAccess.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/RayRefine.h"

namespace vk {

class CharacterController;

struct QueryFilter {
  uint32_t layerMask = PhysicsSettings::kAllLayers;
  bool hitTriggers = true;
  const btCollisionObject* ignoreObject = nullptr;
  const CharacterController* ignoreBelowController = nullptr;  // colliders under this controller
  const Rigidbody* ignoreBody = nullptr;                        // colliders moving with this body

  // Broadphase stage: cheap tests on the proxy only where possible.
  bool Accepts(const btBroadphaseProxy* proxy) const {
    if (!(static_cast<uint32_t>(proxy->m_collisionFilterGroup) & layerMask)) return false;
    auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (obj == ignoreObject) return false;
    if (!hitTriggers && (obj->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
    if (obj->getUserIndex() == kKindCollider) {
      const ColliderState& st = PhysicsAccess::State(*static_cast<const Collider*>(obj->getUserPointer()));
      if (ignoreBelowController && st.ancestorController == ignoreBelowController) return false;
      if (ignoreBody && st.attachedBody == ignoreBody) return false;
    } else if (obj->getUserIndex() == kKindBody) {
      if (ignoreBody && obj->getUserPointer() == ignoreBody) return false;
    }
    return true;
  }
  // Hit stage: a body's child collider is checked against the mask on its own layer.
  bool AcceptsCollider(const Collider& c, const btCollisionObject* obj) const {
    if (obj->getUserIndex() == kKindBody) return ((1u << PhysicsAccess::State(c).builtLayer) & layerMask) != 0;
    return true;
  }
};

inline uint64_t StableIdOf(const Collider* c) { return c ? PhysicsAccess::State(*c).stableId : ~uint64_t{0}; }

// Triangle index for mesh colliders; -1 for everything else.
inline int TriangleIndexOf(const btCollisionObject* obj, const btCollisionWorld::LocalShapeInfo* info) {
  if (!info || obj->getUserIndex() != kKindCollider) return -1;
  return obj->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE ? info->m_triangleIndex : -1;
}

// Replaces Bullet's approximate hit on a box or capsule by the exact one; false if the exact test
// finds the ray misses the shape after all.
inline bool ExactRayHit(const btCollisionWorld::LocalRayResult& r, int index, const btVector3& from, const btVector3& to,
                        btScalar& fraction, btVector3& normal) {
  const btCollisionShape* shape = nullptr;
  btTransform xf;
  if (!HitShape(r.m_collisionObject, r.m_collisionObject->getUserIndex() == kKindBody ? index : -1, shape, xf))
    return true;
  bool hit = false;
  btScalar f = fraction;
  btVector3 n = normal;
  if (!RefineRayHit(*shape, xf, from, to, hit, f, n)) return true;
  if (!hit) return false;
  fraction = f;
  normal = n;
  return true;
}

// One raw ray hit as both ray callbacks take it: the collider it belongs to (passing the filter),
// its exact fraction along from..to and its world-space normal. False when the hit does not count.
inline bool AcceptRayHit(const QueryFilter& filter, btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace,
                         const btVector3& from, const btVector3& to, Collider*& c, btScalar& fraction, btVector3& n) {
  int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
  c = PhysicsSystem::ResolveCollider(r.m_collisionObject, index);
  if (!c || !filter.AcceptsCollider(*c, r.m_collisionObject)) return false;
  fraction = r.m_hitFraction;
  n = normalInWorldSpace ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
  return ExactRayHit(r, index, from, to, fraction, n);
}

struct ClosestRayCallback : public btCollisionWorld::RayResultCallback {
  ClosestRayCallback(const btVector3& from_, const btVector3& to_) : from(from_), to(to_) {}
  btVector3 from, to;
  QueryFilter filter;
  Collider* collider = nullptr;
  btVector3 normal{0, 1, 0};
  int triangle = -1;

  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accepts(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    Collider* c = nullptr;
    btScalar fraction;
    btVector3 n;
    if (!AcceptRayHit(filter, r, normalInWorldSpace, from, to, c, fraction, n)) return m_closestHitFraction;
    if (fraction < m_closestHitFraction || (fraction == m_closestHitFraction && StableIdOf(c) < StableIdOf(collider))) {
      m_closestHitFraction = fraction;
      m_collisionObject = r.m_collisionObject;
      collider = c;
      normal = n;
      triangle = TriangleIndexOf(r.m_collisionObject, r.m_localShapeInfo);
    }
    return m_closestHitFraction;
  }
};

struct AllRayCallback : public btCollisionWorld::RayResultCallback {
  AllRayCallback(const btVector3& from_, const btVector3& to_) : from(from_), to(to_) {}
  btVector3 from, to;
  struct Entry {
    Collider* collider;
    float fraction;
    btVector3 normal;
    int triangle;
  };
  QueryFilter filter;
  std::vector<Entry> entries;

  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accepts(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    Collider* c = nullptr;
    btScalar fraction;
    btVector3 n;
    if (!AcceptRayHit(filter, r, normalInWorldSpace, from, to, c, fraction, n)) return m_closestHitFraction;
    m_collisionObject = r.m_collisionObject;
    entries.push_back(Entry{c, fraction, n, TriangleIndexOf(r.m_collisionObject, r.m_localShapeInfo)});
    return m_closestHitFraction;  // keep going: every hit is wanted
  }
};

// Closest convex sweep hit that the shape moves into; surfaces it moves away from or along
// (including ones it starts touching) are passed over.
struct SweepCallback : public btCollisionWorld::ConvexResultCallback {
  QueryFilter filter;
  btVector3 direction{0, 0, 1};  // unit
  Collider* collider = nullptr;
  btVector3 normal{0, 1, 0};
  btVector3 point{0, 0, 0};
  // Terrain the sweep meets, left to our own exact triangle walk (see HeightfieldShape).
  mutable std::vector<const btCollisionObject*> terrains;

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!filter.Accepts(proxy)) return false;
    auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (obj->getUserIndex() == kKindCollider && obj->getCollisionShape()->getShapeType() == TERRAIN_SHAPE_PROXYTYPE) {
      terrains.push_back(obj);
      return false;
    }
    return true;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.length2() < 1e-12f) return m_closestHitFraction;
    n.normalize();
    if (n.dot(direction) > -1e-4f) return m_closestHitFraction;
    int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = PhysicsSystem::ResolveCollider(r.m_hitCollisionObject, index);
    if (!c || !filter.AcceptsCollider(*c, r.m_hitCollisionObject)) return m_closestHitFraction;
    if (r.m_hitFraction < m_closestHitFraction || collider == nullptr ||
        (r.m_hitFraction == m_closestHitFraction && StableIdOf(c) < StableIdOf(collider))) {
      m_closestHitFraction = r.m_hitFraction;
      collider = c;
      normal = n;
      point = r.m_hitPointLocal;
    }
    return m_closestHitFraction;
  }
};

// Everything touching or overlapping a probe object.
struct OverlapCallback : public btCollisionWorld::ContactResultCallback {
  QueryFilter filter;
  const btCollisionObject* probe = nullptr;
  struct Entry {
    Collider* collider;
    float distance;  // <= 0: how deep the surfaces overlap
  };
  std::vector<Entry> entries;

  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accepts(proxy); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    const bool probeFirst = w0->getCollisionObject() == probe;
    const btCollisionObject* other = probeFirst ? w1->getCollisionObject() : w0->getCollisionObject();
    Collider* c = PhysicsSystem::ResolveCollider(other, probeFirst ? index1 : index0);
    if (!c || !filter.AcceptsCollider(*c, other)) return 0;
    entries.push_back(Entry{c, cp.getDistance()});
    return 0;
  }
};

}  // namespace vk
