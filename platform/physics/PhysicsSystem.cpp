/*
 * Keeps a Bullet world in step with the scene's colliders, bodies, wheels and joints. Edits only
 * set dirty flags; Flush later rebuilds colliders, then bodies, then joints, as each stage can
 * mark work for the next. A collider becomes either a child of its body's compound shape or a
 * standalone collision object. SimulateFixedStep finds changes, flushes, pushes object poses into
 * Bullet, steps, writes simulated poses back and delivers contacts. Change stamps and last poses,
 * shared by both directions, keep the system from taking its own writes for moves made by game
 * code.
 */
#include "platform/physics/PhysicsSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/ContactTracker.h"
#include "platform/physics/PhysicsAccess.h"
#include "platform/physics/PhysicsWorldParts.h"
#include "platform/physics/RagdollJoint.h"
#include "platform/physics/WheelCollider.h"

namespace vk {

namespace {
constexpr size_t kRebalanceAfter = 256;  // colliders built in one flush
}  // namespace

namespace {

using A = PhysicsAccess;

Pose ObjectPose(const Component& c) {
  const Transform& t = c.GetTransform();
  return Pose{t.Position(), t.Rotation()};
}

// The Bullet transform of a standalone collider whose object stands at `pose`.
btTransform ShapeTransform(const Collider& c, const Pose& pose, const Vector3& scale) {
  // The offset is scaled before it is rotated: an origin of (0, 1, 0) on an object scaled by 2
  // lies 2 units along the object's own up axis.
  Vector3 origin = Vector3::Scale(A::ShapeOrigin(c), scale);
  // An upright shape never tilts, yet its centre still swings around the object as the object
  // turns.
  if (A::KeepsUpright(c)) return ToBt(pose.position + pose.rotation * origin, Quaternion::Identity());
  return ToBt(pose.position + pose.rotation * origin, pose.rotation);
}

// A root object has depth 0. Flush sorts bodies by this so that parents are written back before
// their children.
int DepthOf(const SceneObject& o) {
  int d = 0;
  for (const SceneObject* p = o.Parent(); p; p = p->Parent()) ++d;
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  // Both sides must accept each other: each object's group bits have to meet the other's mask.
  if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
    return false;
  auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
  auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
  const bool aTrigger = (a->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
  const bool bTrigger = (b->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
  const bool aDynamic = !a->isStaticOrKinematicObject();
  const bool bDynamic = !b->isStaticOrKinematicObject();
  if (!aDynamic && !bDynamic) {
    // Nothing here moves by simulation: only a trigger meeting something that moves (a kinematic
    // body, a controller, a trigger riding on a body) is worth a narrowphase.
    if (!aTrigger && !bTrigger) return false;
    // A static trigger against a static wall stops here. Controllers and colliders riding on a
    // body carry the kinematic flag from CreateStandalone, so they get through.
    if (!a->isKinematicObject() && !b->isKinematicObject()) return false;
  }
  // A body's own colliders and triggers never report contacts with each other, nor does a
  // controller with the colliders of its own children.
  auto ownerBody = [](const btCollisionObject* o) -> const Rigidbody* {
    if (o->getUserIndex() == kKindBody) return static_cast<const Rigidbody*>(o->getUserPointer());
    if (o->getUserIndex() == kKindCollider)
      return A::State(*static_cast<const Collider*>(o->getUserPointer())).attachedBody;
    return nullptr;
  };
  // Compound bodies name their Rigidbody directly, standalone colliders through attachedBody. Two
  // objects without a body both yield null, and the test of ba keeps them from counting as one
  // owner.
  const Rigidbody* ba = ownerBody(a);
  if (ba && ba == ownerBody(b)) return false;
  if (a->getUserIndex() == kKindCollider && b->getUserIndex() == kKindCollider) {
    auto* ca = static_cast<const Collider*>(a->getUserPointer());
    auto* cb = static_cast<const Collider*>(b->getUserPointer());
    if (A::State(*ca).ancestorController == cb || A::State(*cb).ancestorController == ca) return false;
  }
  return true;
}

// Both worlds share one dispatcher and configuration, but each has its own broadphase. Members are
// built in the order of their declaration, and Bullet's dispatcher reads the configuration in its
// constructor, so config has to be declared before it.
PhysicsWorldParts::PhysicsWorldParts()
    : dispatcher(&config),
      world(&dispatcher, &broadphase, &solver, &config),
      queryWorld(&dispatcher, &queryBroadphase, &config) {
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  // Static objects never change their bounds unless we move them (PushStandalonePose does).
  world.setForceUpdateAllAabbs(false);
  queryWorld.setForceUpdateAllAabbs(false);
  queryBroadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  queryBroadphase.m_deferedcollide = true;  // a moved proxy looks for no new pairs
}

PhysicsSystem::PhysicsSystem(PhysicsSettings s)
    : settings(std::move(s)), parts(std::make_unique<PhysicsWorldParts>()), contacts(std::make_unique<ContactTracker>()) {
  parts->world.setGravity(ToBt(settings.gravity));
  parts->world.getSolverInfo().m_numIterations = settings.solverIterations;
  UpdateQueryOnlyLayers();
}

void PhysicsSystem::UpdateQueryOnlyLayers() {
  // A layer whose matrix row is empty can pair with nothing and gets its bit here, so layer 7
  // alone gives 128. DefersPose and CreateStandalone rely on these bits, so they are recomputed
  // whenever the matrix changes.
  queryOnlyLayers = 0;
  for (int layer = 0; layer < PhysicsSettings::kLayerCount; ++layer)
    if (settings.CollisionMask(layer) == 0) queryOnlyLayers |= 1u << layer;
}

bool PhysicsSystem::DefersPose(const Collider& c) const {
  // Holds for a standalone static collider on a layer that collides with nothing. No contact can
  // depend on where it is, so its pose may lag until SyncDeferredPoses. Triggers, controllers and
  // colliders attached to a body are excluded.
  const ColliderState& st = A::State(c);
  return useChangeStamps && st.object && !st.isController && !c.isTrigger && !st.attachedBody &&
         st.object->isStaticObject() && ((queryOnlyLayers >> st.builtLayer) & 1u) != 0;
}

void PhysicsSystem::SyncDeferredPoses() {
  std::vector<Collider*> pending;
  // The list is emptied up front and each flag cleared in the loop, so the next move of a collider
  // queues it afresh. Null entries are left by RemoveCollider.
  pending.swap(deferredPoses);
  for (Collider* c : pending) {
    if (!c) continue;
    ColliderState& st = A::State(*c);
    st.poseDeferred = false;
    // A dirty collider needs no push, because the Flush below rebuilds it at its current pose.
    if (st.system != this || st.dirty || !st.object) continue;
    const Transform& t = c->GetTransform();
    // Scale is baked into the shape, and the parent chain decides which body the collider belongs
    // to, so a change in either needs a rebuild and not just a new pose.
    if (t.Parent() != st.builtParent || !AbsScale(t.LossyScale()).ExactlyEquals(st.builtScale))
      MarkDirty(*c);
    else
      PushStandalonePose(*c, false);
  }
  Flush();
}

PhysicsSystem::~PhysicsSystem() { DetachEverything(); }

void PhysicsSystem::Shutdown(World&) { DetachEverything(); }

// Runs from both Shutdown and the destructor; the second run finds empty registries. Joints go
// first because Bullet constraints refer to bodies, and colliders go before bodies so that their
// shapes leave a compound that still exists.
void PhysicsSystem::DetachEverything() {
  for (RagdollJoint* j : joints)
    if (j) {
      DestroyJoint(*j);
      j->system = nullptr;
    }
  for (WheelCollider* w : wheels)
    if (w) w->system = nullptr;
  for (Collider* c : colliders)
    if (c) {
      DetachCollider(*c);
      ColliderState& st = A::State(*c);
      // With no system set, a later Remove call for this component returns at once and does not
      // touch the cleared lists.
      st.system = nullptr;
      st.watchIndex = std::numeric_limits<size_t>::max();
      st.watchedStatic = false;
    }
  // DetachCollider has already moved each watched static to the other list and released its
  // transform watch, so clearing the lists leaves no watch behind.
  watchedStatics.clear();
  watchedOthers.clear();
  watchHoles = 0;
  riders.clear();
  for (Rigidbody* b : bodies)
    if (b) {
      DestroyBody(*b);
      A::State(*b).system = nullptr;
    }
  joints.clear();
  wheels.clear();
  colliders.clear();
  bodies.clear();
  writeOrder.clear();
  contacts->Clear();
}

btDiscreteDynamicsWorld* PhysicsSystem::BulletWorld() { return &parts->world; }

size_t PhysicsSystem::ColliderCount() const {
  // Removed colliders leave null slots until the next compaction, so the size of the vector would
  // count too many.
  return static_cast<size_t>(std::count_if(colliders.begin(), colliders.end(), [](Collider* c) { return c; }));
}

size_t PhysicsSystem::BodyCount() const {
  return static_cast<size_t>(std::count_if(bodies.begin(), bodies.end(), [](Rigidbody* b) { return b; }));
}

// The change reaches existing bodies at the next Flush. Bodies not yet created need no mark, since
// RebuildBody adds them to a world that already has the new value.
void PhysicsSystem::SetGravity(const Vector3& g) {
  if (!g.IsFinite()) {
    Log::Error("Physics: gravity must be finite");
    return;
  }
  settings.gravity = g;
  parts->world.setGravity(ToBt(g));
  // Bodies keep their own copy of gravity: re-add them so it takes effect.
  for (Rigidbody* b : bodies)
    if (b && A::State(*b).created) MarkDirty(*b);
}

void PhysicsSystem::SetLayersCollide(int a, int b, bool collide) {
  settings.SetLayersCollide(a, b, collide);
  // Must come before the rebuilds, which use these bits to choose a broadphase. Group and mask are
  // fixed when an object enters a broadphase, so colliders and bodies are all marked to enter
  // again.
  UpdateQueryOnlyLayers();
  for (Collider* c : colliders)
    if (c) MarkDirty(*c);
  for (Rigidbody* r : bodies)
    if (r) MarkDirty(*r);
}

void PhysicsSystem::SetQueryOnlyBroadphase(bool on) {
  // The choice of broadphase is made in CreateStandalone, so existing colliders change over only
  // by being rebuilt.
  queryOnlyBroadphase = on;
  for (Collider* c : colliders)
    if (c) MarkDirty(*c);
}

// ---------------------------------------------------------------------------------------------
// Registration

void PhysicsSystem::AddCollider(Collider& c) {
  ColliderState& st = A::State(c);
  if (st.system == this) return;
  st.system = this;
  st.isController = dynamic_cast<CharacterController*>(&c) != nullptr;
  // Given once and kept when the collider is removed and added again, so its place among a body's
  // children does not change.
  if (st.stableId == 0) st.stableId = nextStableId++;
  st.registryIndex = colliders.size();
  colliders.push_back(&c);
  // A new collider starts on the general list. CreateStandalone moves it to the static list once
  // it has been built as a static.
  Watch(c, false);
  MarkDirty(c);
}

void PhysicsSystem::Watch(Collider& c, bool asStatic) {
  ColliderState& st = A::State(c);
  // A collider is on one list at a time, so it leaves the old one before it gets an index in the
  // new one.
  if (st.watchIndex != std::numeric_limits<size_t>::max()) Unwatch(c);
  st.watchedStatic = asStatic;
  if (asStatic) {
    c.GetTransform().Watch();
    st.watchIndex = watchedStatics.size();
    // The entry copies what the collider was built from, so the built fields and seenStamp must be
    // up to date before this call.
    watchedStatics.push_back(StaticWatch{&c, &c.Owner(), st.builtCenter, st.builtLayer, st.builtTrigger, st.seenStamp});
  } else {
    st.watchIndex = watchedOthers.size();
    watchedOthers.push_back(&c);
  }
}

void PhysicsSystem::Unwatch(Collider& c) {
  ColliderState& st = A::State(c);
  const size_t i = st.watchIndex;
  if (i == std::numeric_limits<size_t>::max()) return;
  // The slot is emptied, not erased, because erasing would shift the entries behind it and spoil
  // their watchIndex. The transform's Unwatch pairs with the Watch made when the entry was added.
  if (st.watchedStatic) {
    c.GetTransform().Unwatch();
    st.watchedStatic = false;
    if (i < watchedStatics.size() && watchedStatics[i].collider == &c) watchedStatics[i] = StaticWatch{};
  } else if (i < watchedOthers.size() && watchedOthers[i] == &c) {
    watchedOthers[i] = nullptr;
  }
  st.watchIndex = std::numeric_limits<size_t>::max();
  ++watchHoles;
}

void PhysicsSystem::RemoveCollider(Collider& c) {
  ColliderState& st = A::State(c);
  if (st.system != this) return;
  // DetachCollider may put a static collider back on the general list; the Unwatch that follows
  // takes it off again.
  DetachCollider(c);
  Unwatch(c);
  std::erase(riders, &c);
  if (st.poseDeferred) {
    // Replaced by null, not erased; SyncDeferredPoses skips the hole.
    std::replace(deferredPoses.begin(), deferredPoses.end(), &c, static_cast<Collider*>(nullptr));
    st.poseDeferred = false;
  }
  // Leaving a null keeps the registryIndex of the other colliders valid. CompactRegistries closes
  // the gap at the start of a later step.
  if (st.registryIndex < colliders.size() && colliders[st.registryIndex] == &c) colliders[st.registryIndex] = nullptr;
  st.registryIndex = std::numeric_limits<size_t>::max();
  st.system = nullptr;
  st.attachedBody = nullptr;
  st.ancestorController = nullptr;
  ++removedSinceCompact;
  // Colliders below a removed controller no longer belong to it.
  if (st.isController) {
    for (Collider* o : colliders)
      if (o && A::State(*o).ancestorController == &c) {
        A::State(*o).ancestorController = nullptr;
        MarkDirty(*o);
      }
  }
}

// Does no Bullet work, so it is cheap to call repeatedly; one rebuild in the next Flush covers any
// number of marks. Colliders of another system are ignored.
void PhysicsSystem::MarkDirty(Collider& c) {
  ColliderState& st = A::State(c);
  if (st.system != this) return;
  st.dirty = true;
  structureDirty = true;
}

void PhysicsSystem::AddBody(Rigidbody& b) {
  BodyState& st = A::State(b);
  if (st.system == this) return;
  st.system = this;
  st.registryIndex = bodies.size();
  bodies.push_back(&b);
  MarkDirty(b);
  // The new body may be nearer to these colliders than the one they belong to now, so they must
  // choose again.
  MarkSubtreeCollidersDirty(b);
}

void PhysicsSystem::RemoveBody(Rigidbody& b) {
  BodyState& st = A::State(b);
  if (st.system != this) return;
  // Frees the compound's children and marks them dirty. Standalone colliders that merely ride on
  // the body are not among those children, so the loop below finds them through attachedBody.
  DestroyBody(b);
  if (st.registryIndex < bodies.size() && bodies[st.registryIndex] == &b) bodies[st.registryIndex] = nullptr;
  st.registryIndex = std::numeric_limits<size_t>::max();
  st.system = nullptr;
  ++removedSinceCompact;
  // Every collider that moved with this body must find its place again.
  for (Collider* c : colliders) {
    if (!c) continue;
    ColliderState& cs = A::State(*c);
    if (cs.attachedBody == &b || cs.compoundBody == &b) {
      cs.attachedBody = nullptr;
      cs.compoundBody = nullptr;
      MarkDirty(*c);
    }
  }
  for (WheelCollider* w : wheels)
    if (w && w->body == &b) w->body = nullptr;
  writeOrderDirty = true;
  ridersDirty = true;
}

void PhysicsSystem::MarkDirty(Rigidbody& b) {
  BodyState& st = A::State(b);
  if (st.system != this) return;
  st.dirty = true;
  structureDirty = true;
}

void PhysicsSystem::MarkSubtreeCollidersDirty(Rigidbody& b) {
  for (Collider* c : b.Owner().GetComponentsInChildren<Collider>(true))
    if (A::State(*c).system == this) MarkDirty(*c);
}

// Flush builds nothing for a wheel, so there is no dirty mark: SimulateFixedStep calls the wheels
// directly.
void PhysicsSystem::AddWheel(WheelCollider& w) {
  if (w.system == this) return;
  w.system = this;
  w.registryIndex = wheels.size();
  wheels.push_back(&w);
}

void PhysicsSystem::RemoveWheel(WheelCollider& w) {
  if (w.system != this) return;
  if (w.registryIndex < wheels.size() && wheels[w.registryIndex] == &w) wheels[w.registryIndex] = nullptr;
  w.registryIndex = std::numeric_limits<size_t>::max();
  w.system = nullptr;
  ++removedSinceCompact;
}

void PhysicsSystem::AddJoint(RagdollJoint& j) {
  if (j.system == this) return;
  j.system = this;
  j.registryIndex = joints.size();
  joints.push_back(&j);
  MarkDirty(j);
}

void PhysicsSystem::RemoveJoint(RagdollJoint& j) {
  if (j.system != this) return;
  DestroyJoint(j);
  if (j.registryIndex < joints.size() && joints[j.registryIndex] == &j) joints[j.registryIndex] = nullptr;
  j.registryIndex = std::numeric_limits<size_t>::max();
  j.system = nullptr;
  ++removedSinceCompact;
}

void PhysicsSystem::MarkDirty(RagdollJoint& j) {
  if (j.system != this) return;
  j.dirty = true;
  // A flag of its own lets Flush skip the walk over joints when only colliders or bodies changed.
  jointsDirty = true;
  structureDirty = true;
}

void PhysicsSystem::CompactRegistries() {
  // Watch lists are compacted only when holes pass both limits: with 100 entries, 25 holes stay
  // (100 is not above 100) and 26 trigger it. After that each surviving entry's index is written
  // again.
  if (watchHoles > 16 && watchHoles * 4 > watchedStatics.size() + watchedOthers.size()) {
    watchHoles = 0;
    std::erase_if(watchedStatics, [](const StaticWatch& w) { return !w.collider; });
    for (size_t i = 0; i < watchedStatics.size(); ++i) A::State(*watchedStatics[i].collider).watchIndex = i;
    std::erase(watchedOthers, nullptr);
    for (size_t i = 0; i < watchedOthers.size(); ++i) A::State(*watchedOthers[i]).watchIndex = i;
  }
  // The registries are packed as soon as anything was removed, and the stored indices are renewed
  // to match the new positions.
  if (removedSinceCompact == 0) return;
  removedSinceCompact = 0;
  std::erase(colliders, nullptr);
  for (size_t i = 0; i < colliders.size(); ++i) A::State(*colliders[i]).registryIndex = i;
  std::erase(bodies, nullptr);
  for (size_t i = 0; i < bodies.size(); ++i) A::State(*bodies[i]).registryIndex = i;
  std::erase(wheels, nullptr);
  for (size_t i = 0; i < wheels.size(); ++i) wheels[i]->registryIndex = i;
  std::erase(joints, nullptr);
  for (size_t i = 0; i < joints.size(); ++i) joints[i]->registryIndex = i;
}

// ---------------------------------------------------------------------------------------------
// Structure

void PhysicsSystem::Flush() {
  if (!structureDirty) return;
  // Cleared before the work, so a mark made during the rebuilds, on something this pass has
  // already gone by, is kept for the next Flush.
  structureDirty = false;
  size_t rebuilt = 0;
  for (size_t i = 0; i < colliders.size(); ++i)
    if (Collider* c = colliders[i]; c && A::State(*c).dirty) {
      RebuildCollider(*c);
      ++rebuilt;
    }
  // A tree grown by many inserts in a row (a scene or a crowd of props arriving) is far from
  // balanced, and every query and sweep walks it: rebuild it top-down once.
  // New proxies settle into the broadphase's tree of resting objects over its next two passes,
  // one insert at a time: that tree is rebuilt once more after them.
  if (rebuilt >= kRebalanceAfter) {
    parts->broadphase.optimize();
    // SimulateFixedStep counts this down after each step, so the second rebuild happens at the end
    // of the third step from here.
    rebalanceInSteps = 3;
  }
  // Bodies follow colliders because joining or leaving a compound marks the body dirty, and come
  // before joints because RebuildBody marks the joints attached to it.
  for (size_t i = 0; i < bodies.size(); ++i)
    if (Rigidbody* b = bodies[i]; b && A::State(*b).dirty) RebuildBody(*b);
  if (jointsDirty) {
    jointsDirty = false;
    for (RagdollJoint* j : joints)
      if (j && j->dirty) RebuildJoint(*j);
  }
  if (writeOrderDirty) {
    writeOrderDirty = false;
    writeOrder.clear();
    // Kinematic bodies are left out: their objects drive them, so there is nothing to write back.
    for (Rigidbody* b : bodies)
      if (b && A::State(*b).created && !A::State(*b).builtKinematic) writeOrder.push_back(b);
    // Writing a parent's transform also moves its children in the world, so a child body must be
    // written after its parent to end up at its own pose. Depths are stored first so that the sort
    // does not climb the hierarchy for each comparison, and the stable sort keeps registry order
    // among equals.
    for (Rigidbody* b : writeOrder) A::State(*b).depth = DepthOf(b->Owner());
    std::stable_sort(writeOrder.begin(), writeOrder.end(),
                     [](Rigidbody* x, Rigidbody* y) { return A::State(*x).depth < A::State(*y).depth; });
  }
}

// Undoes whichever form the collider was built in, compound child or standalone object, and then
// frees its shape. A collider that was never built passes through without effect.
void PhysicsSystem::DetachCollider(Collider& c) {
  ColliderState& st = A::State(c);
  if (st.compoundBody) {
    BodyState& bs = A::State(*st.compoundBody);
    std::erase(bs.children, &c);
    if (bs.compound) {
      // Searched by shape pointer because childIndex can be out of date after an earlier removal
      // moved a child.
      for (int i = 0; i < bs.compound->getNumChildShapes(); ++i) {
        if (bs.compound->getChildShape(i) == st.shape.get()) {
          // Bullet moves the last child into the freed slot; mirror that in our index.
          bs.compound->removeChildShapeByIndex(i);
          if (static_cast<size_t>(i) < bs.compoundOrder.size()) {
            // Removing index 1 from A, B, C, D leaves A, D, C in both lists.
            bs.compoundOrder[i] = bs.compoundOrder.back();
            bs.compoundOrder.pop_back();
          }
          break;
        }
      }
    }
    // Centre of mass, inertia and filter bits are computed from the children, so the body has to
    // be rebuilt without this one.
    MarkDirty(*st.compoundBody);
    st.compoundBody = nullptr;
    st.childIndex = -1;
  }
  if (st.watchedStatic) Watch(c, false);
  if (st.object && st.attachedBody) ridersDirty = true;
  if (st.object) {
    // Such an object was never added to the Bullet world, so only its proxy is removed, from
    // whichever broadphase holds it.
    if (st.outOfStep) {
      RemoveFromBroadphase(*st.object, st.queryOnly);
      st.outOfStep = false;
      st.queryOnly = false;
    } else {
      parts->world.removeCollisionObject(st.object.get());
    }
    st.object.reset();
  }
  // Freed last, because the compound and the collision object dealt with above hold plain pointers
  // to it.
  st.shape.reset();
}

void PhysicsSystem::RemoveFromBroadphase(btCollisionObject& object, bool queryOnly) {
  btDbvtBroadphase& broadphase = queryOnly ? parts->queryBroadphase : parts->broadphase;
  if (btBroadphaseProxy* proxy = object.getBroadphaseHandle()) {
    // Cached pairs and their contact data refer to the proxy, so they are cleared before it is
    // destroyed.
    broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &parts->dispatcher);
    broadphase.destroyProxy(proxy, &parts->dispatcher);
    object.setBroadphaseHandle(nullptr);
  }
}

void PhysicsSystem::RebuildCollider(Collider& c) {
  ColliderState& st = A::State(c);
  st.dirty = false;
  DetachCollider(c);
  const Transform& t = c.GetTransform();
  const Vector3 scale = AbsScale(t.LossyScale());
  // Recorded before the build can fail, so that a collider left without a shape is also compared
  // with these values on later checks.
  st.builtScale = scale;
  st.builtCenter = c.center;
  st.builtTrigger = c.isTrigger;
  st.builtLayer = c.Owner().Layer();
  st.builtParent = t.Parent();
  A::RememberShapeFields(c);

  std::string error;
  if (!c.center.IsFinite()) {
    error = "centre is not finite";
  } else if (!scale.IsFinite()) {
    error = "object scale is not finite";
  } else {
    st.shape = A::BuildShape(c, scale, error);
  }
  if (!st.shape) {
    // The same message is logged once, not on each retry; a successful build clears it so that a
    // later failure is reported again.
    if (error != st.lastError) Log::Error("{} on \"{}\": {}", c.TypeName(), c.Owner().Path(), error);
    st.lastError = error;
    return;
  }
  st.lastError.clear();

  // The nearest simulated body on the object or above it, and the nearest controller above.
  st.attachedBody = nullptr;
  st.ancestorController = nullptr;
  const bool isController = st.isController;
  // Climbs from the collider's own object and keeps the first match, so the nearest one wins.
  // Bodies and controllers not registered with this system are passed over, and a controller does
  // not count as its own ancestor.
  for (SceneObject* o = &c.Owner(); o; o = o->Parent()) {
    if (!st.attachedBody)
      for (Rigidbody* rb : o->GetComponents<Rigidbody>())
        if (A::State(*rb).system == this) {
          st.attachedBody = rb;
          break;
        }
    if (!st.ancestorController)
      if (auto* cc = o->GetComponent<CharacterController>(); cc && cc != &c && A::State(*cc).system == this)
        st.ancestorController = cc;
  }
  // A controller moves by itself, so it stays a standalone object even below a body.
  if (isController) st.attachedBody = nullptr;

  // Triggers stay out of the compound because Bullet's no-contact-response flag applies to a whole
  // object, not to one child shape.
  if (st.attachedBody && !c.isTrigger && A::CanJoinBody(c)) {
    st.compoundBody = st.attachedBody;
    A::State(*st.compoundBody).children.push_back(&c);
    MarkDirty(*st.compoundBody);
  } else {
    if (st.attachedBody && !A::CanJoinBody(c) && !c.isTrigger && !st.attachedBody->isKinematic)
      Log::Warning("{} on \"{}\" cannot move with a dynamic body; it stays where its object is", c.TypeName(),
                   c.Owner().Path());
    CreateStandalone(c);
  }
}

void PhysicsSystem::CreateStandalone(Collider& c) {
  ColliderState& st = A::State(c);
  const bool isController = st.isController;
  const bool moving = isController || st.attachedBody != nullptr;
  Pose pose = ObjectPose(c);
  // Remembered so that PushStandalonePose does not log the same bad pose again; it clears the flag
  // once the pose is finite.
  st.poseError = !pose.IsFinite();
  if (st.poseError) {
    Log::Error("{} on \"{}\": object pose is not finite; placed at the origin until it is", c.TypeName(),
               c.Owner().Path());
    pose = Pose{};
  }
  auto obj = std::make_unique<btCollisionObject>();
  obj->setCollisionShape(st.shape.get());
  obj->setWorldTransform(ShapeTransform(c, pose, st.builtScale));
  obj->setInterpolationWorldTransform(obj->getWorldTransform());
  // A new btCollisionObject starts out static, so both kind flags are cleared before the right one
  // is set.
  int flags = obj->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  flags |= moving ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  if (c.isTrigger && !isController) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  obj->setCollisionFlags(flags);
  // PairFilter reads the flags, index and pointer back, and Bullet can call it while a proxy is
  // being inserted, so they are set before the object enters a broadphase.
  obj->setUserPointer(&c);
  obj->setUserIndex(kKindCollider);
  obj->setFriction(0.5f);
  const int layer = c.Owner().Layer();
  // Layer 31 becomes a negative int, but the bits are unchanged and the filter only ANDs them.
  const auto group = static_cast<int>(1u << layer), mask = static_cast<int>(settings.CollisionMask(layer));
  // Sleeping static objects are only tested against things that move.
  obj->forceActivationState(moving ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  if (!moving && staticsOutOfStep) {
    // Only in the broadphase: pairs with moving objects and every query find it there, and the
    // step's passes over the world's objects (bounds, islands, kinematic state) never visit it.
    // Its bounds change only when PushStandalonePose moves it.
    // On a query-only layer it goes to the broadphase of its own kind (nothing can pair with it).
    st.queryOnly = queryOnlyBroadphase && ((queryOnlyLayers >> layer) & 1u) != 0;
    btDbvtBroadphase& broadphase = st.queryOnly ? parts->queryBroadphase : parts->broadphase;
    btVector3 lo, hi;
    obj->getCollisionShape()->getAabb(obj->getWorldTransform(), lo, hi);
    obj->setBroadphaseHandle(broadphase.createProxy(lo, hi, obj->getCollisionShape()->getShapeType(), obj.get(), group,
                                                    mask, &parts->dispatcher));
    st.outOfStep = true;
  } else {
    parts->world.addCollisionObject(obj.get(), group, mask);
  }
  st.lastPose = pose;
  // Must be set before the Watch below, which copies the stamp into the static entry.
  st.seenStamp = c.GetTransform().WorldChangeStamp();
  st.object = std::move(obj);
  // Static colliders on query-only layers (hit boxes on animated bones) move all the time and are
  // pushed lazily: they stay on the list walked every step, outside the move watch.
  if (!moving && ((queryOnlyLayers >> layer) & 1u) == 0) Watch(c, true);
  if (st.attachedBody) ridersDirty = true;
}

void PhysicsSystem::DestroyBody(Rigidbody& b) {
  BodyState& st = A::State(b);
  // Done while the body still exists, since a Bullet constraint keeps references to the bodies it
  // joins.
  DetachAllJointsOf(b);
  if (st.body) {
    if (st.created) parts->world.removeRigidBody(st.body.get());
    st.body.reset();
  }
  // The child shapes belong to their colliders, so they are taken out of the compound and not
  // deleted with it.
  if (st.compound) {
    while (st.compound->getNumChildShapes() > 0) st.compound->removeChildShapeByIndex(st.compound->getNumChildShapes() - 1);
    st.compound.reset();
  }
  st.motion.reset();
  // The former children have no place until the next Flush, where each looks for a body again or
  // becomes standalone.
  for (Collider* c : st.children) {
    ColliderState& cs = A::State(*c);
    cs.compoundBody = nullptr;
    cs.childIndex = -1;
    MarkDirty(*c);
  }
  st.children.clear();
  st.compoundOrder.clear();
  st.created = false;
  writeOrderDirty = true;
}

// The btRigidBody is created once and reused by later rebuilds, so a moving body keeps its
// velocity. It is taken out of the world, changed and added again, because Bullet picks up group,
// mask and gravity when a body is added.
void PhysicsSystem::RebuildBody(Rigidbody& b) {
  BodyState& st = A::State(b);
  st.dirty = false;
  if (!st.body) {
    st.compound = std::make_unique<btCompoundShape>(true);
    st.motion = std::make_unique<KinematicMotionState>();
    // The mass and inertia given here are replaced by setMassProps further down.
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, st.motion.get(), st.compound.get(), btVector3(1, 1, 1));
    st.body = std::make_unique<btRigidBody>(info);
    st.body->setUserPointer(&b);
    st.body->setUserIndex(kKindBody);
  } else if (st.created) {
    parts->world.removeRigidBody(st.body.get());
  }
  st.created = false;

  // Validate the fields; an invalid value keeps the previous one.
  if (std::isfinite(b.mass) && b.mass > 0.0f) {
    st.builtMass = b.mass;
  } else {
    Log::Error("Rigidbody on \"{}\": mass {} must be positive; keeping {}", b.Owner().Path(), b.mass, st.builtMass);
    // Written back to the field so that CheckBodiesAndJoints does not find a difference, and
    // rebuild the body, on each step.
    b.mass = st.builtMass;
  }
  if (!std::isfinite(b.drag) || b.drag < 0.0f) b.drag = 0.0f;
  if (!std::isfinite(b.angularDrag) || b.angularDrag < 0.0f) b.angularDrag = 0.0f;
  if (!b.centerOfMass.IsFinite()) {
    Log::Error("Rigidbody on \"{}\": centre of mass is not finite", b.Owner().Path());
    b.centerOfMass = st.builtCom;
  }
  st.builtKinematic = b.isKinematic;
  st.builtGravity = b.useGravity;
  st.builtFreeze = b.freezeRotation;
  st.builtAutomaticCom = b.automaticCenterOfMass;
  st.builtCom = b.centerOfMass;
  st.builtLayer = b.Owner().Layer();

  Pose objPose = ObjectPose(b);
  if (!objPose.IsFinite()) {
    Log::Error("Rigidbody on \"{}\": object pose is not finite; placed at the origin", b.Owner().Path());
    objPose = Pose{};
  }
  const Quaternion invRot = objPose.rotation.Inverse();

  // Children in stable order, each with its pose relative to the body's object.
  std::erase(st.children, nullptr);
  // Sorted by stableId so that the compound's child order does not depend on the order in which
  // colliders were rebuilt.
  std::sort(st.children.begin(), st.children.end(),
            [](Collider* x, Collider* y) { return A::State(*x).stableId < A::State(*y).stableId; });
  while (st.compound->getNumChildShapes() > 0) st.compound->removeChildShapeByIndex(st.compound->getNumChildShapes() - 1);
  st.compoundOrder.clear();
  std::vector<btTransform> rel(st.children.size());
  Vector3 weighted;
  float totalVolume = 0.0f;
  // To Bullet the compound is one object, so its group joins the layers of the body and its
  // children: layers 0, 2 and 5 give 1 | 4 | 32 = 37.
  uint32_t group = 1u << st.builtLayer;
  for (size_t i = 0; i < st.children.size(); ++i) {
    Collider& c = *st.children[i];
    ColliderState& cs = A::State(c);
    Pose cp = ObjectPose(c);
    // A child with a broken pose is placed at the body's own pose, so NaN does not spread into the
    // centre of mass.
    if (!cp.IsFinite()) cp = objPose;
    Vector3 origin = cp.position + cp.rotation * Vector3::Scale(A::ShapeOrigin(c), cs.builtScale);
    Vector3 relPos = invRot * (origin - objPose.position);
    Quaternion relRot = (invRot * cp.rotation).Normalized();
    rel[i] = ToBt(relPos, relRot);
    btVector3 lo, hi;
    cs.shape->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 ext = hi - lo;
    // Each child is weighted by the volume of its bounding box, not of its exact shape. The small
    // floor keeps flat shapes from giving a total of zero.
    float volume = std::max(ext.x() * ext.y() * ext.z(), 1e-6f);
    weighted += relPos * volume;
    totalVolume += volume;
    group |= 1u << c.Owner().Layer();
  }
  if (st.builtAutomaticCom) {
    // Volumes 1 and 3 at x = 0 and x = 4 put the centre at (0 + 12) / 4 = 3. Without children it
    // is the object's origin.
    st.com = totalVolume > 0.0f ? weighted / totalVolume : Vector3::Zero();
  } else {
    st.com = b.centerOfMass;
  }
  // Bullet takes a body's origin as its centre of mass, so the children are shifted by -com and
  // the body is placed com away from the object. With com (0, 1, 0), an unrotated object at y = 5
  // has its body at y = 6, and WriteBackBodies takes the 1 off again.
  const btTransform toCom(btQuaternion::getIdentity(), ToBt(-st.com));
  for (size_t i = 0; i < st.children.size(); ++i) {
    st.compound->addChildShape(toCom * rel[i], A::State(*st.children[i]).shape.get());
    A::State(*st.children[i]).childIndex = static_cast<int>(i);
    st.compoundOrder.push_back(st.children[i]);
  }
  // The mask is the union over those layers, so a pair passes the broadphase as soon as one layer
  // of the compound accepts the other side.
  uint32_t mask = 0;
  for (int layer = 0; layer < PhysicsSettings::kLayerCount; ++layer)
    if ((group >> layer) & 1u) mask |= settings.CollisionMask(layer);
  if (st.children.empty()) mask = 0;  // nothing to collide with
  st.groupBits = group;
  st.maskBits = mask;

  btRigidBody& body = *st.body;
  body.setCollisionShape(st.compound.get());
  int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (st.builtKinematic) {
    body.setMassProps(0.0f, btVector3(0, 0, 0));
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  } else {
    btVector3 inertia(0, 0, 0);
    if (st.children.empty()) {
      // A solid ball has inertia 0.4 * m * r * r, which for r = 0.5 is 0.1 * m. An empty compound
      // has no shape to compute it from.
      float i = 0.1f * st.builtMass;  // a 0.5 m ball
      inertia = btVector3(i, i, i);
    } else {
      st.compound->calculateLocalInertia(st.builtMass, inertia);
    }
    body.setMassProps(st.builtMass, inertia);
  }
  body.setCollisionFlags(flags);  // after setMassProps, which sets the static flag for a zero mass
  body.updateInertiaTensor();
  body.setAngularFactor(st.builtFreeze ? 0.0f : 1.0f);
  if (st.builtFreeze) body.setAngularVelocity(btVector3(0, 0, 0));
  // Bullet's own damping is off because ApplyForcesAndDrag applies drag itself.
  body.setDamping(0.0f, 0.0f);
  body.setSleepingThresholds(settings.sleepLinearVelocity, settings.sleepAngularVelocity);
  body.setFriction(0.5f);
  body.setFlags(st.builtGravity ? (body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY) : (body.getFlags() | BT_DISABLE_WORLD_GRAVITY));
  btTransform world = objPose.ToBt() * btTransform(btQuaternion::getIdentity(), ToBt(st.com));
  // Current transform, interpolation transform and motion target start out equal, so a kinematic
  // body does not seem to have travelled before its first step.
  body.setWorldTransform(world);
  body.setInterpolationWorldTransform(world);
  st.motion->target = world;
  if (st.builtKinematic) {
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
  }
  parts->world.addRigidBody(&body, static_cast<int>(group), static_cast<int>(mask));
  // With world gravity disabled, addRigidBody leaves the body's gravity as it was, so a value from
  // before useGravity was switched off must be cleared here.
  if (!st.builtGravity) body.setGravity(btVector3(0, 0, 0));
  if (st.builtKinematic) {
    body.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    body.forceActivationState(ACTIVE_TAG);
    body.setDeactivationTime(0.0f);
    // Pending velocities are applied once. The flag is cleared below for kinematic bodies too,
    // which drops their values unused.
    if (st.hasPendingVelocity) {
      body.setLinearVelocity(ToBt(st.pendingVelocity));
      body.setAngularVelocity(ToBt(st.pendingAngularVelocity));
    }
  }
  st.hasPendingVelocity = false;
  // Taken from the object as it stands, so the next PushPoses does not mistake the rebuild for a
  // move.
  st.lastPose = ObjectPose(b);
  st.seenStamp = b.GetTransform().WorldChangeStamp();
  st.created = true;
  writeOrderDirty = true;
  // Joints hold on to the body; they are rebuilt so that they see its new frame.
  for (RagdollJoint* j : joints)
    if (j && (j->bodyA == &b || j->bodyB == &b || j->builtConnected == &b)) MarkDirty(*j);
}

// ---------------------------------------------------------------------------------------------
// The step

void PhysicsSystem::CheckStatics() {
  // Every built static collider, reading only the collider, its object and the dense copy of what
  // it was built from. The pass is bound by memory latency, so what lies a few entries ahead is
  // fetched while this one is compared.
  constexpr size_t kAhead = 16;
  const size_t n = watchedStatics.size();
  for (size_t i = 0; i < n; ++i) {
    // Holes in the list pass null pointers here, which is fine: a prefetch is a hint and does not
    // fault.
    if (i + kAhead < n) {
      __builtin_prefetch(watchedStatics[i + kAhead].collider);
      __builtin_prefetch(watchedStatics[i + kAhead].owner);
    }
    if (watchedStatics[i].collider) CheckStatic(watchedStatics[i], true);
  }
}

void PhysicsSystem::CheckMovedStatics(Transform& t) {
  // The static colliders at or below a transform that moved (or whose object changed layer).
  if (t.WatchesBelow() <= 0) return;
  for (Collider* c : t.Owner().GetComponents<Collider>()) {
    const ColliderState& st = A::State(*c);
    // The entry is checked against the collider as well as the index, so an emptied slot is never
    // read as this collider's.
    if (st.system == this && st.watchedStatic && st.watchIndex < watchedStatics.size() &&
        watchedStatics[st.watchIndex].collider == c)
      CheckStatic(watchedStatics[st.watchIndex], false);
  }
  // Children move with their parent. A transform reached twice, through its own entry and through
  // a parent's, is not pushed twice, because the second look finds its stamp already seen.
  for (Transform* child : t.Children()) CheckMovedStatics(*child);
}

void PhysicsSystem::CheckStatic(StaticWatch& w, bool fields) {
  // The same test as CheckCollider; the collider's own fields only when they are watched.
  Collider* c = w.collider;
  const Transform& t = w.owner->GetTransform();
  const uint64_t stamp = t.WorldChangeStamp();
  const bool moved = !useChangeStamps || stamp != w.seenStamp;
  if (w.owner->Layer() != w.builtLayer ||
      (fields &&
       (A::ShapeFieldsChanged(*c) || !c->center.ExactlyEquals(w.builtCenter) || c->isTrigger != w.builtTrigger))) {
    MarkDirty(*c);
    return;
  }
  if (!moved) return;
  ColliderState& st = A::State(*c);
  // The coming Flush rebuilds a dirty collider at its current pose, so pushing the old shape would
  // be wasted.
  if (st.dirty) return;
  if (DefersPose(*c)) {
    Defer(*c);
    w.seenStamp = stamp;  // this move is taken care of
    return;
  }
  if (t.Parent() != st.builtParent || !AbsScale(t.LossyScale()).ExactlyEquals(st.builtScale)) {
    MarkDirty(*c);
  } else {
    PushStandalonePose(*c, false);
    // Keeps the dense entry equal to the collider's own stamp; otherwise this move would be
    // noticed again on each pass.
    w.seenStamp = st.seenStamp;
  }
}

void PhysicsSystem::CheckForChanges(World& world) {
  // Moves of static colliders' objects since the last step; with their fields watched every static
  // collider is looked at anyway.
  std::vector<Transform*> moved = world.TakeWatchedMoves();
  if (staticsOutOfStep) {
    // The full walk is needed to notice edited fields, which move no transform, or when stamps
    // cannot be relied on. Otherwise the cost follows the number of moved transforms, not the
    // number of statics.
    if (staticFieldsWatched || !useChangeStamps) {
      CheckStatics();
    } else {
      for (Transform* t : moved) CheckMovedStatics(*t);
    }
    // Holds whatever is not on the static list: controllers, riders, compound children, colliders
    // without a shape and statics on query-only layers.
    for (Collider* c : watchedOthers)
      if (c) CheckCollider(*c);
  } else {
    for (Collider* c : colliders)
      if (c) CheckCollider(*c);
  }
  CheckBodiesAndJoints();
}

void PhysicsSystem::CheckCollider(Collider& c) {
  // A changed collider is rebuilt (at its current pose) by the flush that follows; an unchanged
  // standalone one gets its pose pushed if its object moved.
  ColliderState& st = A::State(c);
  if (st.dirty) return;
  const Transform& t = c.GetTransform();
  // Parent and scale can only differ when the transform chain changed since the last look.
  const bool moved = !useChangeStamps || t.WorldChangeStamp() != st.seenStamp;
  const bool fieldsChanged = A::ShapeFieldsChanged(c) || !c.center.ExactlyEquals(st.builtCenter) ||
                             c.isTrigger != st.builtTrigger || c.Owner().Layer() != st.builtLayer;
  if (!fieldsChanged && moved && DefersPose(c)) {
    Defer(c);
  } else if (fieldsChanged ||
             (moved && (t.Parent() != st.builtParent || !AbsScale(t.LossyScale()).ExactlyEquals(st.builtScale)))) {
    MarkDirty(c);
  } else if (st.object && moved) {
    // Compound children have no object of their own, so only standalone colliders are pushed here.
    PushStandalonePose(c, false);
  }
}

void PhysicsSystem::Defer(Collider& c) {
  // Query-only: the next query that can see it brings it up to date (parent and scale too).
  ColliderState& st = A::State(c);
  // One entry per collider, however often it moves between two queries.
  if (!st.poseDeferred) {
    st.poseDeferred = true;
    deferredPoses.push_back(&c);
  }
}

void PhysicsSystem::CheckBodiesAndJoints() {
  for (Rigidbody* b : bodies) {
    if (!b) continue;
    BodyState& st = A::State(*b);
    if (st.dirty) continue;
    // Compares the fields with what RebuildBody recorded. Drag is not among them because
    // ApplyForcesAndDrag reads it afresh on each step.
    if (b->mass != st.builtMass || b->isKinematic != st.builtKinematic || b->useGravity != st.builtGravity ||
        b->freezeRotation != st.builtFreeze || b->automaticCenterOfMass != st.builtAutomaticCom ||
        !b->centerOfMass.ExactlyEquals(st.builtCom) || b->Owner().Layer() != st.builtLayer) {
      MarkDirty(*b);
    }
  }
  for (RagdollJoint* j : joints)
    if (j && !j->dirty && j->FieldsChanged()) MarkDirty(*j);
}

void PhysicsSystem::PushStandalonePose(Collider& c, bool force) {
  ColliderState& st = A::State(c);
  if (!st.object) return;
  const uint64_t stamp = c.GetTransform().WorldChangeStamp();
  if (!force && useChangeStamps && stamp == st.seenStamp) return;  // nothing on the chain moved
  // Stored even if the pose turns out to be unusable, so the collider is looked at again only
  // after something on its chain moves.
  st.seenStamp = stamp;
  Pose p = ObjectPose(c);
  // A new stamp does not have to mean a new world pose, so an equal pose ends the work before
  // Bullet is touched.
  if (!force && p.ExactlyEquals(st.lastPose)) return;
  if (!p.IsFinite()) {
    if (!st.poseError) Log::Error("{} on \"{}\": object pose is not finite; it stays where it was", c.TypeName(),
                                  c.Owner().Path());
    st.poseError = true;
    return;
  }
  st.poseError = false;
  st.lastPose = p;
  btVector3 oldLo, oldHi;
  // The old bounds must be read before the transform changes, since the wake test below needs
  // them.
  st.object->getCollisionShape()->getAabb(st.object->getWorldTransform(), oldLo, oldHi);
  st.object->setWorldTransform(ShapeTransform(c, p, st.builtScale));
  (st.queryOnly ? parts->queryWorld : parts->world).updateSingleAabb(st.object.get());
  // Bodies asleep on or against a static collider that moved must notice it; nothing rests on a
  // collider whose layer collides with no layer (a query-only one such as a hit box).
  if (st.object->isStaticObject() && !c.isTrigger && settings.CollisionMask(st.builtLayer) != 0) {
    btVector3 lo, hi;
    st.object->getCollisionShape()->getAabb(st.object->getWorldTransform(), lo, hi);
    // Covers the old and the new place, so bodies that lost their support wake as well as those
    // now touched. A box going from x 0..1 to 3..4 searches 0..4, and with the margin -0.05..4.05.
    lo.setMin(oldLo);
    hi.setMax(oldHi);
    struct Waker : public btBroadphaseAabbCallback {
      bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!o->isStaticOrKinematicObject() && !o->isActive()) o->activate(true);
        return true;
      }
    } waker;
    const btVector3 margin(0.05f, 0.05f, 0.05f);
    parts->broadphase.aabbTest(lo - margin, hi + margin, waker);
  }
}

// A step passes false, because CheckForChanges has already pushed or deferred the standalone
// poses; SyncTransforms passes true.
void PhysicsSystem::PushPoses(bool colliderPoses) {
  if (colliderPoses)
    for (Collider* c : colliders)
      if (c) PushStandalonePose(*c, false);
  for (Rigidbody* b : bodies) {
    if (!b) continue;
    BodyState& st = A::State(*b);
    if (!st.created) continue;
    const uint64_t stamp = b->GetTransform().WorldChangeStamp();
    if (useChangeStamps && stamp == st.seenStamp) continue;  // not moved since the body last wrote or read it
    st.seenStamp = stamp;
    Pose p = ObjectPose(*b);
    if (!p.IsFinite()) {
      Log::Error("Rigidbody on \"{}\": object pose is not finite; the body keeps its own", b->Owner().Path());
      if (!st.builtKinematic) {
        // Put the object back where the body is.
        btTransform t = st.body->getWorldTransform() * btTransform(btQuaternion::getIdentity(), ToBt(-st.com));
        b->GetTransform().SetPositionAndRotation(FromBt(t.getOrigin()), FromBt(t.getRotation()));
        st.lastPose = ObjectPose(*b);
        // Writing the transform changed its stamp, so the new one is stored and this write is not
        // read back as a move.
        st.seenStamp = b->GetTransform().WorldChangeStamp();
      }
      continue;
    }
    btTransform target = p.ToBt() * btTransform(btQuaternion::getIdentity(), ToBt(st.com));
    if (st.builtKinematic) {
      // A kinematic body gets a target and not a jump: Bullet takes it from the motion state
      // during the step and derives a velocity from the distance, which contacts can feel.
      st.motion->target = target;
      st.lastPose = p;
    } else if (!p.ExactlyEquals(st.lastPose)) {
      // Moved by game code: teleport, keeping the velocity.
      st.body->setWorldTransform(target);
      st.body->setInterpolationWorldTransform(target);
      st.body->activate(true);
      st.lastPose = p;
    }
  }
}

void PhysicsSystem::SyncTransforms() {
  // Brings lagging query-only colliders up to date first; PushPoses then passes them by because
  // their stamps are current.
  SyncDeferredPoses();
  Flush();
  PushPoses(true);
  for (Rigidbody* b : bodies) {
    if (!b) continue;
    BodyState& st = A::State(*b);
    if (st.created && st.builtKinematic) {
      // Outside a step a kinematic body is placed at once.
      st.body->setWorldTransform(st.motion->target);
      st.body->setInterpolationWorldTransform(st.motion->target);
      // The worlds do not refresh all bounds by themselves, so without this a query before the
      // next step would search at the old place.
      parts->world.updateSingleAabb(st.body.get());
    } else if (st.created) {
      parts->world.updateSingleAabb(st.body.get());
    }
  }
}

void PhysicsSystem::ApplyForcesAndDrag(float dt) {
  for (Rigidbody* b : bodies) {
    if (!b) continue;
    BodyState& st = A::State(*b);
    if (!st.created) continue;
    btRigidBody& body = *st.body;
    if (st.builtKinematic) {
      // Forces on a kinematic body are dropped, so they do not pile up and burst out when it
      // becomes dynamic.
      st.force = Vector3::Zero();
      st.torque = Vector3::Zero();
      st.preStepVelocity = FromBt(body.getLinearVelocity());
      continue;
    }
    // Tested so that a body without forces is not woken. Forces act for one step and are cleared
    // once handed to Bullet.
    if (st.force.SqrMagnitude() > 0.0f || st.torque.SqrMagnitude() > 0.0f) {
      body.applyCentralForce(ToBt(st.force));
      body.applyTorque(ToBt(st.torque));
      body.activate();
      st.force = Vector3::Zero();
      st.torque = Vector3::Zero();
    }
    if (body.isActive()) {
      // Drag 2 with dt 0.02 scales the velocity by 1 / 1.04, about 0.96. Unlike 1 - drag * dt,
      // this factor stays above zero however large the drag is, so drag cannot reverse the motion.
      if (b->drag > 0.0f) body.setLinearVelocity(body.getLinearVelocity() * (1.0f / (1.0f + b->drag * dt)));
      if (b->angularDrag > 0.0f)
        body.setAngularVelocity(body.getAngularVelocity() * (1.0f / (1.0f + b->angularDrag * dt)));
    }
    // The velocity going into the solver: drag is in it, this step's forces are not, since Bullet
    // integrates them during the step.
    st.preStepVelocity = FromBt(body.getLinearVelocity());
  }
}

void PhysicsSystem::WriteBackBodies() {
  for (Rigidbody* b : writeOrder) {
    BodyState& st = A::State(*b);
    if (!st.created || st.builtKinematic) continue;
    btRigidBody& body = *st.body;
    // A sleeping body has not moved, so its object is left untouched and its stamp stays the same.
    if (!body.isActive()) continue;
    btTransform t = body.getWorldTransform() * btTransform(btQuaternion::getIdentity(), ToBt(-st.com));
    Pose p = Pose::FromBt(t);
    if (!p.IsFinite() || !FromBt(body.getLinearVelocity()).IsFinite() || !FromBt(body.getAngularVelocity()).IsFinite()) {
      // Never let a broken body poison its object: put it back and stop it.
      Log::Error("Rigidbody on \"{}\": the simulation produced a non-finite state; the body is reset",
                 b->Owner().Path());
      // lastPose is the pose most recently exchanged with the object, so the body returns to where
      // its object still stands.
      btTransform back = st.lastPose.ToBt() * btTransform(btQuaternion::getIdentity(), ToBt(st.com));
      body.setWorldTransform(back);
      body.setInterpolationWorldTransform(back);
      body.setLinearVelocity(btVector3(0, 0, 0));
      body.setAngularVelocity(btVector3(0, 0, 0));
      body.clearForces();
      continue;
    }
    b->GetTransform().SetPositionAndRotation(p.position, p.rotation);
    // Read back from the transform instead of using p, since the conversion through the parent can
    // round. PushPoses compares exactly and would take a tiny difference for a teleport.
    st.lastPose = ObjectPose(*b);
    st.seenStamp = b->GetTransform().WorldChangeStamp();
  }
  // Standalone colliders riding on moving bodies (their triggers) follow at once.
  if (ridersDirty) {
    ridersDirty = false;
    riders.clear();
    for (Collider* c : colliders)
      if (c && A::State(*c).attachedBody && A::State(*c).object) riders.push_back(c);
  }
  // Runs after the whole write loop, because a rider's pose follows from objects that loop moves.
  // The list is rebuilt only when colliders or bodies changed.
  for (Collider* c : riders)
    if (A::State(*c).attachedBody && A::State(*c).object) PushStandalonePose(*c, false);
}

void PhysicsSystem::SimulateFixedStep(World& world, float dt) {
  // Written as a negated comparison so that NaN is refused along with zero and negative steps.
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  // Comes first because it moves registry entries and renews their indices, which must not happen
  // while a later stage walks the lists.
  CompactRegistries();
  CheckForChanges(world);
  Flush();
  PushPoses(false);
  // All wheels finish their suspension before the first one starts on friction. Both passes come
  // before ApplyForcesAndDrag, so forces they add to a body's total act in this same step.
  for (WheelCollider* wheel : wheels)
    if (wheel) wheel->StepSuspension(dt);
  for (WheelCollider* wheel : wheels)
    if (wheel) wheel->StepFriction(dt);
  ApplyForcesAndDrag(dt);
  // With zero substeps Bullet takes one step of exactly dt and keeps no remainder, so the caller's
  // fixed rate is the simulation rate.
  parts->world.stepSimulation(dt, 0);
  ++stepCount;
  if (rebalanceInSteps > 0 && --rebalanceInSteps == 0) {
    parts->broadphase.optimize();
    parts->queryBroadphase.optimize();
  }
  // Objects get their new poses before contacts are delivered, so code reacting to a contact sees
  // the scene as it is after this step.
  WriteBackBodies();
  contacts->Gather(*this, parts->dispatcher);
  contacts->Deliver();
}

}  // namespace vk
