#pragma once
// PhysicsSystem: the world system that owns the Bullet world, keeps it in step with the scene's
// colliders and bodies, runs one simulation step per fixed step and delivers contacts.
//
// One fixed step (SimulateFixedStep, after every component's PhysicsStep):
//   1. structural changes are applied (new, changed or removed colliders and bodies, layers)
//   2. poses of objects that moved are pushed: static colliders, triggers, kinematic bodies,
//      controllers; a dynamic body whose object was moved is teleported
//   3. drag, accumulated forces and wheel forces are applied; Bullet steps once by dt
//   4. dynamic bodies write their poses back to their objects (parents before children)
//   5. trigger enter / stay / exit and collision enter / exit are delivered to every component of
//      both objects, in the order of (lower stable id, higher stable id) of the collider pair
//
// Queries see the state of the last step plus any structural change made since (a collider added
// this frame is found at once); poses changed by moving objects reach queries at the next step, or
// at once after SyncTransforms(). Everything here runs on the main thread: Bullet is not
// thread-safe in this build.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/core/WorldSystem.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"
#include "platform/physics/PhysicsSettings.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/RaycastHit.h"

class btDiscreteDynamicsWorld;
class btCollisionObject;
class btConvexShape;

namespace vk {

class CharacterController;
class Collider;
class ContactTracker;
class RagdollJoint;
class Rigidbody;
class SceneObject;
class Transform;
class WheelCollider;
class World;
struct PhysicsWorldParts;

class PhysicsSystem : public WorldSystem {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  explicit PhysicsSystem(PhysicsSettings settings = PhysicsSettings{});
  ~PhysicsSystem() override;
  PhysicsSystem(const PhysicsSystem&) = delete;
  PhysicsSystem& operator=(const PhysicsSystem&) = delete;

  const PhysicsSettings& Settings() const { return settings; }
  Vector3 Gravity() const { return settings.gravity; }
  void SetGravity(const Vector3& g);
  // Changes the matrix; every object on those layers is filtered again.
  void SetLayersCollide(int a, int b, bool collide);
  uint32_t DefaultQueryMask() const { return settings.DefaultQueryMask(); }

  // ---- queries (main thread only) ----
  // Closest hit along the ray within maxDistance; direction need not be unit length.
  bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance = kInfinity,
               uint32_t layerMask = PhysicsSettings::kAllLayers, QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Every collider the ray crosses, one hit per collider (its nearest), ordered by distance and,
  // for equal distances, by stable collider id: the same list on every peer.
  std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                     float maxDistance = kInfinity, uint32_t layerMask = PhysicsSettings::kAllLayers,
                                     QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Colliders touching or inside the sphere, nearest surface first (ties by stable id).
  std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                       uint32_t layerMask = PhysicsSettings::kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::UseGlobal);
  // A sphere swept from origin along direction; the first surface it meets. Surfaces the sphere
  // already overlaps at the start and moves away from are not reported.
  bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                  float maxDistance = kInfinity, uint32_t layerMask = PhysicsSettings::kAllLayers,
                  QueryTriggers triggers = QueryTriggers::UseGlobal);
  // A capsule given by the centres of its two end spheres, swept along direction.
  bool CapsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                   RaycastHit& hit, float maxDistance = kInfinity, uint32_t layerMask = PhysicsSettings::kAllLayers,
                   QueryTriggers triggers = QueryTriggers::UseGlobal);

  // Pushes the poses of every moved object to the simulation now (normally done once per step).
  void SyncTransforms();
  // Layers that collide with no layer at all (hit boxes): nothing in the simulation meets their
  // colliders, so a static collider there that moves is not pushed by the step; its pose reaches
  // the simulation just before a query whose mask includes its layer (so queries still see it
  // where it is), or at SyncTransforms.
  uint32_t QueryOnlyLayers() const { return queryOnlyLayers; }
  void SyncDeferredPoses();
  // Applies pending structural changes now (queries and steps do this themselves).
  void Flush();

  // Benchmarks only, for the before figure in the same run: off, every collider's and body's pose
  // is computed and compared each step whether its transform changed or not; terrain triangles go
  // through Bullet's GJK cast for every shape.
  void SetUseChangeStamps(bool on) { useChangeStamps = on; }
  void SetClosedFormTerrainCasts(bool on) { closedFormTerrain = on; }
  // Off, static colliders created from now on are objects of the Bullet world like any other and
  // its per-step passes visit each of them.
  void SetStaticsOutOfStep(bool on) { staticsOutOfStep = on; }
  // On (the default), the fields of every collider are compared each step, so a field written
  // directly is noticed at the next step. Off, a built static collider's own fields (shape, centre,
  // trigger) are not compared: changes to them take effect through the setters, Collider::Rebuild
  // or TypeInfo::SetField; its layer and its transform chain are still watched, and the colliders
  // that move (controllers, colliders on bodies) are compared as always. A host whose code never
  // writes a static collider's fields directly saves a walk over every static collider's memory.
  void SetStaticFieldsWatched(bool on) { staticFieldsWatched = on; }

  // The underlying Bullet world, for benchmarks and engine code that needs Bullet directly.
  btDiscreteDynamicsWorld* BulletWorld();
  size_t ColliderCount() const;
  size_t BodyCount() const;
  uint64_t StepCount() const { return stepCount; }

  // ---- WorldSystem ----
  void SimulateFixedStep(World& world, float dt) override;
  void Shutdown(World& world) override;

  // ---- used by the physics components ----
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void MarkDirty(Collider& c);
  void AddBody(Rigidbody& b);
  void RemoveBody(Rigidbody& b);
  void MarkDirty(Rigidbody& b);
  void AddWheel(WheelCollider& w);
  void RemoveWheel(WheelCollider& w);
  void AddJoint(RagdollJoint& j);
  void RemoveJoint(RagdollJoint& j);
  void MarkDirty(RagdollJoint& j);

  // Resolves what a Bullet hit names: the collider (child `index` of a body's compound), or null.
  static Collider* ResolveCollider(const btCollisionObject* object, int childIndex);
  // Fills a hit record for a collider.
  static void FillHit(RaycastHit& hit, Collider* collider, const Vector3& point, const Vector3& normal,
                      float distance);
  // Shared convex sweep (controller, shape casts). Returns false when nothing blocks the motion.
  struct SweepFilter {
    uint32_t layerMask = PhysicsSettings::kAllLayers;
    bool hitTriggers = false;
    const btCollisionObject* ignoreObject = nullptr;
    const CharacterController* ignoreBelowController = nullptr;  // colliders under this controller
  };
  struct SweepResult {
    float fraction = 1.0f;
    Vector3 point;
    Vector3 normal;
    Collider* collider = nullptr;
  };
  bool Sweep(const btConvexShape& shape, const Quaternion& rotation, const Vector3& from, const Vector3& to,
             const SweepFilter& filter, SweepResult& out);
  // A run of sweeps that all stay inside the box lo..hi (one controller move) while nothing else
  // moves: the broadphase is asked once for what the box holds, and each sweep then tests only
  // those objects, each with the bounds test the broadphase itself would make, so the objects
  // tested are the same. A sweep reaching outside the box asks the broadphase as usual.
  class SweepRegion {
   public:
    SweepRegion(PhysicsSystem& system, const Vector3& lo, const Vector3& hi);
    ~SweepRegion();
    SweepRegion(const SweepRegion&) = delete;
    SweepRegion& operator=(const SweepRegion&) = delete;

   private:
    PhysicsSystem& system;
    bool owner = false;
  };
  // Benchmarks only: off, every sweep walks the broadphase.
  void SetSweepRegions(bool on) { useSweepRegions = on; }
  // Benchmarks only: off, static colliders on query-only layers share the broadphase of everything
  // else instead of having one of their own. Every collider is rebuilt at the next flush.
  void SetQueryOnlyBroadphase(bool on);

 private:
  friend class ContactTracker;
  void RebuildCollider(Collider& c);
  void DetachCollider(Collider& c);
  void RemoveFromBroadphase(btCollisionObject& object, bool queryOnly);
  void CreateStandalone(Collider& c);
  void EnsureBody(Rigidbody& b);
  void DestroyBody(Rigidbody& b);
  void RebuildBody(Rigidbody& b);
  void ReaddBody(Rigidbody& b);
  void RebuildJoint(RagdollJoint& j);
  void DestroyJoint(RagdollJoint& j);
  void DetachAllJointsOf(Rigidbody& b);
  struct StaticWatch;
  void CheckForChanges(World& world);
  void CheckStatics();
  void CheckMovedStatics(Transform& t);
  void CheckStatic(StaticWatch& w, bool fields);
  void CheckCollider(Collider& c);
  void Defer(Collider& c);
  void CheckBodiesAndJoints();
  void Watch(Collider& c, bool asStatic);
  void Unwatch(Collider& c);
  void PushPoses(bool colliderPoses);
  void PushStandalonePose(Collider& c, bool force);
  void ApplyForcesAndDrag(float dt);
  void WriteBackBodies();
  void CompactRegistries();
  void DetachEverything();
  void MarkSubtreeCollidersDirty(Rigidbody& b);
  float ClipRayLength(const Vector3& origin, const Vector3& dir, float maxDistance) const;
  bool QueryHitsTriggers(QueryTriggers t) const {
    return t == QueryTriggers::UseGlobal ? settings.queriesHitTriggers : t == QueryTriggers::Collide;
  }

  PhysicsSettings settings;
  std::unique_ptr<PhysicsWorldParts> parts;
  std::unique_ptr<ContactTracker> contacts;
  std::vector<Collider*> colliders;  // registration order; null where removed
  // The per-step check walks two lists: built static colliders, each with a copy of what it was
  // built from (read without touching the collider's bookkeeping), and every other collider.
  struct StaticWatch {
    Collider* collider = nullptr;  // null where removed
    const SceneObject* owner = nullptr;
    Vector3 builtCenter;
    int builtLayer = 0;
    bool builtTrigger = false;
    uint64_t seenStamp = 0;
  };
  std::vector<StaticWatch> watchedStatics;
  std::vector<Collider*> watchedOthers;  // null where removed
  size_t watchHoles = 0;
  std::vector<Collider*> riders;  // standalone colliders on moving bodies; rebuilt by the flush
  bool ridersDirty = true;
  std::vector<Rigidbody*> bodies;
  std::vector<WheelCollider*> wheels;
  std::vector<RagdollJoint*> joints;
  std::vector<Rigidbody*> writeOrder;  // dynamic bodies, parents first
  bool writeOrderDirty = true;
  bool structureDirty = false;
  bool jointsDirty = false;
  size_t removedSinceCompact = 0;
  uint64_t nextStableId = 1;
  uint64_t stepCount = 0;
  bool useChangeStamps = true;
  bool closedFormTerrain = true;
  bool staticsOutOfStep = true;
  bool useSweepRegions = true;
  bool staticFieldsWatched = true;
  bool queryOnlyBroadphase = true;
  int rebalanceInSteps = 0;  // steps until the broadphase is rebuilt after a large flush
  uint32_t queryOnlyLayers = 0;
  std::vector<Collider*> deferredPoses;  // colliders with poseDeferred set
  void UpdateQueryOnlyLayers();
  bool DefersPose(const Collider& c) const;
  bool SeesQueryOnly(uint32_t layerMask) const { return (layerMask & queryOnlyLayers) != 0; }
  void SyncDeferredFor(uint32_t layerMask) {
    if ((layerMask & queryOnlyLayers) != 0 && !deferredPoses.empty()) SyncDeferredPoses();
  }
};

}  // namespace vk
