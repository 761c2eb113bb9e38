#pragma once
// What a bare Bullet user needs for a capsule sweep beside our controller: the closest convex hit,
// skipping the capsule's own object and triggers. Shared by the physics and motor benchmarks.
#include <btBulletDynamicsCommon.h>

namespace vk::bench {

struct BareSweep : public btCollisionWorld::ClosestConvexResultCallback {
  BareSweep(const btVector3& from, const btVector3& to, const btCollisionObject* self_)
      : ClosestConvexResultCallback(from, to), self(self_) {}
  const btCollisionObject* self;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o == self || (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
    return ClosestConvexResultCallback::needsCollision(proxy);
  }
};

}  // namespace vk::bench
