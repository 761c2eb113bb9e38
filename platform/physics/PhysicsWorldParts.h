#pragma once
// The Bullet objects behind one PhysicsSystem. Internal to the physics layer.
#include <btBulletDynamicsCommon.h>

#include <vector>

namespace vk {

// Layer filtering is Bullet's group/mask test (group = the layer bits of an object, mask = the
// matrix rows of those layers); this adds the pairs we never want a narrowphase for.
struct PairFilter : public btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

struct PhysicsWorldParts {
  PhysicsWorldParts();
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  PairFilter filter;  // outlives the world that refers to it
  btDiscreteDynamicsWorld world;
  // Static colliders on layers that collide with nothing (hit boxes) live in a broadphase of their
  // own: no step, pair search or controller walk ever visits them, and their moves do not disturb
  // the tree of everything else. Only queries whose mask includes their layer look here. Its
  // broadphase never searches for pairs (there are none to find).
  btDbvtBroadphase queryBroadphase;
  btCollisionWorld queryWorld;

  // The open sweep region (PhysicsSystem::SweepRegion): its box and what the broadphase holds there.
  bool regionActive = false;
  btVector3 regionLo, regionHi;
  std::vector<btBroadphaseProxy*> regionProxies;
};

}  // namespace vk
