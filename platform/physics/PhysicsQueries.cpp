// PhysicsSystem queries: rays, overlaps and shape casts.
#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "platform/physics/CapsuleTriangleCast.h"
#include "platform/physics/HeightfieldShape.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/PhysicsWorldParts.h"
#include "platform/physics/QueryCallbacks.h"

namespace vk {

namespace {

using A = PhysicsAccess;

// Rays longer than this are clipped to the bounds of everything in the world: an "infinite" ray
// would otherwise lose all precision in its hit fraction.
constexpr float kLongRay = 10000.0f;

// Only NaN is refused as a distance; an infinite one passes and is cut down later by
// ClipRayLength.
bool CheckRayInput(const char* what, const Vector3& origin, const Vector3& direction, float maxDistance) {
  if (!origin.IsFinite() || !direction.IsFinite() || std::isnan(maxDistance)) {
    Log::Error("Physics {}: origin, direction and distance must be finite", what);
    return false;
  }
  return true;
}

// The sweep against what an open region gathered; false (nothing done) when there is no region or
// the sweep reaches outside it. Each object gets the test the broadphase's own walk would give its
// tree leaf (the ray from the shape's start, its bounds grown by the shape's), then Bullet's own
// single-object cast. Every object is tested (no stop at a zero fraction), so the closest hit and
// its tie-break by stable id do not depend on the order of the objects.
bool SweepInRegion(PhysicsWorldParts& parts, const btConvexShape& shape, const btTransform& from, const btTransform& to,
                   SweepCallback& cb) {
  if (!parts.regionActive) return false;
  btVector3 shapeLo, shapeHi;
  {
    // The box is computed with the shape turned but placed at the origin, so shapeLo and shapeHi
    // are offsets from its centre and can be added to either end of the sweep.
    btTransform r = btTransform::getIdentity();
    r.setRotation(from.getRotation());
    btVector3 linVel, angVel;
    btTransformUtil::calculateVelocity(from, to, 1.0f, linVel, angVel);
    shape.calculateTemporalAabb(r, btVector3(0, 0, 0), angVel, 1.0f, shapeLo, shapeHi);
  }
  btVector3 sweptLo = from.getOrigin() + shapeLo, sweptHi = from.getOrigin() + shapeHi;
  sweptLo.setMin(to.getOrigin() + shapeLo);
  sweptHi.setMax(to.getOrigin() + shapeHi);
  // The whole swept box must lie inside the region, since objects beyond it were not gathered.
  // With a region ending at x = 5, a shape of half-width 0.5 moving to 4.8 reaches 5.3 and is
  // turned away.
  for (int i = 0; i < 3; ++i)
    if (sweptLo[i] < parts.regionLo[i] || sweptHi[i] > parts.regionHi[i]) return false;
  const btVector3 rayFrom = from.getOrigin();
  const btVector3 delta = to.getOrigin() - rayFrom;
  const btVector3 dir = delta.fuzzyZero() ? btVector3(0, 0, 0) : delta.normalized();
  btVector3 inverse;
  unsigned int signs[3];
  for (int i = 0; i < 3; ++i) {
    // A direction component of zero gets a huge inverse instead of a division by zero, the
    // convention btRayAabb2 works with.
    inverse[i] = dir[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / dir[i];
    signs[i] = inverse[i] < 0.0f;
  }
  // As dir has unit length, this is the distance travelled, which limits the box test to the sweep
  // itself.
  const btScalar lambdaMax = dir.dot(delta);
  for (btBroadphaseProxy* proxy : parts.regionProxies) {
    // The tree leaf's volume can be larger than the proxy's own bounds, so using it here accepts
    // the same candidates as the tree walk.
    const btDbvtVolume& volume = static_cast<btDbvtProxy*>(proxy)->leaf->volume;
    // Growing the bounds by the shape lets a ray from its centre stand for the sweep: bounds 2 to
    // 3 and a shape from -0.5 to 0.5 give 1.5 to 3.5.
    const btVector3 bounds[2] = {volume.Mins() - shapeHi, volume.Maxs() - shapeLo};
    btScalar tmin = 1.0f;
    if (!btRayAabb2(rayFrom, inverse, signs, bounds, tmin, 0.0f, lambdaMax)) continue;
    if (!cb.needsCollision(proxy)) continue;
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    btCollisionWorld::objectQuerySingle(&shape, from, to, object, object->getCollisionShape(),
                                        object->getWorldTransform(), cb, 0.0f);
  }
  return true;
}

}  // namespace

PhysicsSystem::SweepRegion::SweepRegion(PhysicsSystem& s, const Vector3& lo, const Vector3& hi) : system(s) {
  PhysicsWorldParts& parts = *system.parts;
  // A region opened while another is active changes nothing and does not become owner, so its
  // destructor leaves the outer region open.
  if (!system.useSweepRegions || parts.regionActive) return;
  owner = true;
  parts.regionActive = true;
  parts.regionLo = ToBt(lo);
  parts.regionHi = ToBt(hi);
  // The gathered proxies are plain pointers taken at this moment, so the set of objects must not
  // change while the region is open. Clearing keeps the vector's memory for reuse by later
  // regions.
  parts.regionProxies.clear();
  struct Gather : btBroadphaseAabbCallback {
    std::vector<btBroadphaseProxy*>& out;
    explicit Gather(std::vector<btBroadphaseProxy*>& o) : out(o) {}
    bool process(const btBroadphaseProxy* proxy) override {
      out.push_back(const_cast<btBroadphaseProxy*>(proxy));
      return true;
    }
  } gather(parts.regionProxies);
  parts.broadphase.aabbTest(parts.regionLo, parts.regionHi, gather);
}

PhysicsSystem::SweepRegion::~SweepRegion() {
  // Turning the flag off is enough: SweepInRegion reads the proxy list only while it is set.
  if (owner) system.parts->regionActive = false;
}

Collider* PhysicsSystem::ResolveCollider(const btCollisionObject* object, int childIndex) {
  if (!object) return nullptr;
  // The user index says which type the user pointer has, so it must be read before the pointer is
  // cast.
  switch (object->getUserIndex()) {
    case kKindCollider:
      return static_cast<Collider*>(object->getUserPointer());
    case kKindBody: {
      const BodyState& st = A::State(*static_cast<const Rigidbody*>(object->getUserPointer()));
      // A body's child shapes follow the order of compoundOrder, so the child index leads straight
      // to the collider that was hit.
      if (childIndex >= 0 && static_cast<size_t>(childIndex) < st.compoundOrder.size())
        return st.compoundOrder[static_cast<size_t>(childIndex)];
      // Without a usable child index the collider is certain only when the body has exactly one;
      // otherwise the answer is null.
      return st.compoundOrder.size() == 1 ? st.compoundOrder[0] : nullptr;
    }
    default:
      return nullptr;
  }
}

// The collider must not be null, since its owner and state are read here. The normal may have any
// non-zero length, as it is normalised on the way in.
void PhysicsSystem::FillHit(RaycastHit& hit, Collider* collider, const Vector3& point, const Vector3& normal,
                            float distance) {
  hit.point = point;
  hit.normal = normal.Normalized();
  hit.distance = distance;
  hit.collider = collider;
  hit.colliderRef = Ref<Collider>(collider);
  hit.object = &collider->Owner();
  hit.root = &hit.object->Root();
  const ColliderState& st = A::State(*collider);
  hit.rigidbody = st.compoundBody ? st.compoundBody : st.attachedBody;
  // Ray queries overwrite this after the call; sphere and capsule casts leave it at -1.
  hit.triangleIndex = -1;
}

float PhysicsSystem::ClipRayLength(const Vector3& origin, const Vector3& dir, float maxDistance) const {
  // Short rays skip the bounds work altogether and keep their length, even if they point away from
  // everything.
  if (maxDistance <= kLongRay) return maxDistance;
  btVector3 lo, hi;
  parts->broadphase.getBroadphaseAabb(lo, hi);
  const btDbvtBroadphase& own = parts->queryBroadphase;
  if (own.m_sets[0].m_root || own.m_sets[1].m_root) {
    btVector3 qlo, qhi;
    own.getBroadphaseAabb(qlo, qhi);
    // An empty main tree has no real bounds to merge with, so the query tree's box replaces them
    // instead of being joined to them.
    const bool mainEmpty = !parts->broadphase.m_sets[0].m_root && !parts->broadphase.m_sets[1].m_root;
    if (mainEmpty) {
      lo = qlo;
      hi = qhi;
    } else {
      lo.setMin(qlo);
      hi.setMax(qhi);
    }
  }
  if (lo.x() > hi.x()) return 0.0f;  // an empty world
  // Slab test: the distance at which the ray leaves the box (0 when it never meets it).
  float tMin = 0.0f, tMax = maxDistance;
  for (int i = 0; i < 3; ++i) {
    float o = origin[i], d = dir[i];
    // A ray running parallel to this pair of faces never crosses them: it is either between them
    // for its whole length or misses the box.
    if (std::fabs(d) < 1e-12f) {
      if (o < lo[i] || o > hi[i]) return 0.0f;
      continue;
    }
    float t0 = (lo[i] - o) / d, t1 = (hi[i] - o) / d;
    if (t0 > t1) std::swap(t0, t1);
    // tMin starts at 0, so a box entirely behind the origin yields a negative tMax and the result
    // 0.
    tMin = std::max(tMin, t0);
    tMax = std::min(tMax, t1);
    if (tMin > tMax) return 0.0f;
  }
  // The extra unit keeps surfaces lying right on the bounds within reach. An infinite ray along +X
  // from x = -20000 to a box spanning 0 to 100 leaves it at 20100 and gets length 20101.
  return std::min(maxDistance, tMax + 1.0f);
}

bool PhysicsSystem::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                            uint32_t layerMask, QueryTriggers triggers) {
  if (!CheckRayInput("Raycast", origin, direction, maxDistance)) return false;
  Vector3 dir = direction.Normalized();
  // The comparison is negated so that zero and negative distances both end here, as does a
  // direction that normalises to zero.
  if (dir.SqrMagnitude() == 0.0f || !(maxDistance > 0.0f)) return false;
  // Flush and SyncDeferredFor must come before ClipRayLength, which reads the bounds of the
  // broadphases they may change.
  Flush();
  SyncDeferredFor(layerMask);
  float length = ClipRayLength(origin, dir, maxDistance);
  if (!(length > 0.0f)) return false;
  const btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
  ClosestRayCallback cb(from, to);
  cb.filter.layerMask = layerMask;
  cb.filter.hitTriggers = QueryHitsTriggers(triggers);
  parts->world.rayTest(from, to, cb);
  // The same callback goes through both worlds, so its closest fraction carries over and a hit
  // here counts only if it beats the first world's.
  if (SeesQueryOnly(layerMask)) parts->queryWorld.rayTest(from, to, cb);
  if (!cb.collider) return false;
  // Fractions refer to the clipped length, not to maxDistance: 0.25 of a ray cut to 200 is a
  // distance of 50.
  float distance = cb.m_closestHitFraction * length;
  FillHit(hit, cb.collider, origin + dir * distance, FromBt(cb.normal), distance);
  // Set after FillHit, which resets the index to -1.
  hit.triangleIndex = cb.triangle;
  return true;
}

std::vector<RaycastHit> PhysicsSystem::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                                  uint32_t layerMask, QueryTriggers triggers) {
  std::vector<RaycastHit> out;
  if (!CheckRayInput("RaycastAll", origin, direction, maxDistance)) return out;
  Vector3 dir = direction.Normalized();
  if (dir.SqrMagnitude() == 0.0f || !(maxDistance > 0.0f)) return out;
  Flush();
  SyncDeferredFor(layerMask);
  float length = ClipRayLength(origin, dir, maxDistance);
  if (!(length > 0.0f)) return out;
  const btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
  AllRayCallback cb(from, to);
  cb.filter.layerMask = layerMask;
  cb.filter.hitTriggers = QueryHitsTriggers(triggers);
  parts->world.rayTest(from, to, cb);
  if (SeesQueryOnly(layerMask)) parts->queryWorld.rayTest(from, to, cb);
  auto& e = cb.entries;
  // One hit per collider, its nearest; then nearest first, equal distances by stable id.
  std::sort(e.begin(), e.end(), [](const AllRayCallback::Entry& a, const AllRayCallback::Entry& b) {
    if (a.collider != b.collider) return StableIdOf(a.collider) < StableIdOf(b.collider);
    return a.fraction < b.fraction;
  });
  // unique removes only neighbouring duplicates, so it depends on the sort by collider. Entries A
  // 0.4, B 0.3, A 0.2 are sorted to A 0.2, A 0.4, B 0.3 and leave A 0.2, B 0.3, assuming A has the
  // lower stable id.
  e.erase(std::unique(e.begin(), e.end(),
                      [](const AllRayCallback::Entry& a, const AllRayCallback::Entry& b) { return a.collider == b.collider; }),
          e.end());
  std::sort(e.begin(), e.end(), [](const AllRayCallback::Entry& a, const AllRayCallback::Entry& b) {
    if (a.fraction != b.fraction) return a.fraction < b.fraction;
    return StableIdOf(a.collider) < StableIdOf(b.collider);
  });
  out.resize(e.size());
  for (size_t i = 0; i < e.size(); ++i) {
    float distance = e[i].fraction * length;
    FillHit(out[i], e[i].collider, origin + dir * distance, FromBt(e[i].normal), distance);
    out[i].triangleIndex = e[i].triangle;
  }
  return out;
}

std::vector<Collider*> PhysicsSystem::OverlapSphere(const Vector3& center, float radius, uint32_t layerMask,
                                                    QueryTriggers triggers) {
  std::vector<Collider*> out;
  if (!center.IsFinite() || !std::isfinite(radius)) {
    Log::Error("Physics OverlapSphere: centre and radius must be finite");
    return out;
  }
  if (!(radius > 0.0f)) return out;
  Flush();
  SyncDeferredFor(layerMask);
  btSphereShape sphere(radius);
  // The probe is a temporary object that is never added to a world; contactTest compares it with
  // the objects that are there.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  OverlapCallback cb;
  cb.probe = &probe;
  cb.filter.layerMask = layerMask;
  cb.filter.hitTriggers = QueryHitsTriggers(triggers);
  // Bullet's own group and mask are opened to all layers, which leaves the choice by layer to
  // cb.filter.
  cb.m_collisionFilterGroup = static_cast<int>(PhysicsSettings::kAllLayers);
  cb.m_collisionFilterMask = static_cast<int>(PhysicsSettings::kAllLayers);
  parts->world.contactTest(&probe, cb);
  if (SeesQueryOnly(layerMask)) parts->queryWorld.contactTest(&probe, cb);
  auto& e = cb.entries;
  // A collider can touch the sphere at several points, so entries are grouped by collider with the
  // smallest distance first, and the erase keeps that one.
  std::sort(e.begin(), e.end(), [](const OverlapCallback::Entry& a, const OverlapCallback::Entry& b) {
    if (a.collider != b.collider) return StableIdOf(a.collider) < StableIdOf(b.collider);
    return a.distance < b.distance;
  });
  e.erase(std::unique(e.begin(), e.end(),
                      [](const OverlapCallback::Entry& a, const OverlapCallback::Entry& b) { return a.collider == b.collider; }),
          e.end());
  std::sort(e.begin(), e.end(), [](const OverlapCallback::Entry& a, const OverlapCallback::Entry& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return StableIdOf(a.collider) < StableIdOf(b.collider);
  });
  out.reserve(e.size());
  for (const auto& entry : e) out.push_back(entry.collider);
  return out;
}

// Finds the closest hit of a shape moved from one point to another without turning. It neither
// checks for bad numbers nor flushes, so callers do both first; on a miss out is left unchanged.
bool PhysicsSystem::Sweep(const btConvexShape& shape, const Quaternion& rotation, const Vector3& from,
                          const Vector3& to, const SweepFilter& filter, SweepResult& out) {
  Vector3 delta = to - from;
  float length = delta.Magnitude();
  // A move this short has no dependable direction, and the division by length below needs one.
  if (length < 1e-7f) return false;
  SweepCallback cb;
  cb.filter.layerMask = filter.layerMask;
  cb.filter.hitTriggers = filter.hitTriggers;
  cb.filter.ignoreObject = filter.ignoreObject;
  cb.filter.ignoreBelowController = filter.ignoreBelowController;
  cb.direction = ToBt(delta / length);
  const btQuaternion q = ToBt(rotation);
  const btTransform fromXf(q, ToBt(from)), toXf(q, ToBt(to));
  // An open region replaces only the main world's walk. It gathers nothing from the query world,
  // which is therefore swept separately.
  if (!SweepInRegion(*parts, shape, fromXf, toXf, cb)) parts->world.convexSweepTest(&shape, fromXf, toXf, cb, 0.0f);
  if (SeesQueryOnly(filter.layerMask)) parts->queryWorld.convexSweepTest(&shape, fromXf, toXf, cb, 0.0f);
  // Terrain: only the triangles the swept shape can reach. Capsules and spheres (the controller,
  // sphere and capsule casts) meet each one in closed form; any other shape, or a triangle the
  // shape already overlaps, goes through Bullet's own triangle cast.
  struct TerrainCast : public btTriangleConvexcastCallback {
    TerrainCast(const btConvexShape* s, const btTransform& f, const btTransform& t, const btCollisionObject* o,
                SweepCallback& r)
        : btTriangleConvexcastCallback(s, f, t, o->getWorldTransform(), o->getCollisionShape()->getMargin()),
          object(o),
          results(r) {}
    btScalar reportHit(const btVector3& normal, const btVector3& point, btScalar fraction, int, int) override {
      // Hits are passed on with the flag true, meaning the normal is already in world space and
      // must not be rotated again.
      btCollisionWorld::LocalConvexResult r(object, nullptr, normal, point, fraction);
      return results.addSingleResult(r, true);
    }
    const btCollisionObject* object;
    SweepCallback& results;
  };
  struct RoundCast : public btTriangleCallback {
    // The round cast borrows the Bullet cast's fraction limit and result sink, so both ways of
    // testing a triangle feed the same closest hit.
    TerrainCast& bullet;
    btTransform toWorld;
    btVector3 p0, spine, motion;
    float radius = 0;
    RoundCast(TerrainCast& b, const btTransform& w) : bullet(b), toWorld(w) {}
    void processTriangle(btVector3* local, int part, int index) override {
      // Spine and motion are in world space, so the triangle is moved there too. The overlap case
      // passes the local vertices on instead, because the Bullet cast applies the terrain's
      // transform itself.
      btVector3 tri[3] = {toWorld(local[0]), toWorld(local[1]), toWorld(local[2])};
      CapsuleCastHit h;
      switch (CastCapsuleTriangle(p0, spine, radius, motion, tri, bullet.m_hitFraction, h)) {
        case CapsuleCastResult::Miss: return;
        case CapsuleCastResult::Overlap: bullet.processTriangle(local, part, index); return;
        case CapsuleCastResult::Hit: {
          btCollisionWorld::LocalConvexResult r(bullet.object, nullptr, h.normal, h.point, h.fraction);
          // The returned fraction becomes the limit for the triangles that follow, so farther ones
          // can be dismissed early.
          bullet.m_hitFraction = bullet.results.addSingleResult(r, true);
          return;
        }
      }
    }
  };
  float roundRadius = 0, halfSpine = 0;
  btVector3 spineAxis(0, 1, 0);
  bool round = false;
  // With closedFormTerrain off, round stays false and every shape takes Bullet's triangle cast.
  if (!closedFormTerrain) {
  } else if (shape.getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
    const auto& capsule = static_cast<const btCapsuleShape&>(shape);
    roundRadius = capsule.getRadius();
    // Bullet's half height leaves out the round caps, so it is exactly half the spine between the
    // end-sphere centres.
    halfSpine = capsule.getHalfHeight();
    btVector3 axis(0, 0, 0);
    axis[capsule.getUpAxis()] = 1;
    spineAxis = btMatrix3x3(q) * axis;
    round = true;
  } else if (shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
    // A sphere is treated as a capsule whose spine has zero length, as halfSpine keeps its initial
    // 0.
    roundRadius = static_cast<const btSphereShape&>(shape).getRadius();
    round = true;
  }
  // Terrains come after both world walks, so hits already found on other objects shorten the
  // triangle casts.
  for (const btCollisionObject* terrain : cb.terrains) {
    const btTransform toLocal = terrain->getWorldTransform().inverse();
    btVector3 lo, hi, lo2, hi2;
    // The boxes at both ends are taken in the terrain's local space and joined. The shape does not
    // turn on the way, so the joined box contains its whole path.
    shape.getAabb(toLocal * fromXf, lo, hi);
    shape.getAabb(toLocal * toXf, lo2, hi2);
    lo.setMin(lo2);
    hi.setMax(hi2);
    TerrainCast cast(&shape, fromXf, toXf, terrain, cb);
    cast.m_hitFraction = cb.m_closestHitFraction;
    cast.m_allowedPenetration = 0.0f;
    // A small margin keeps rounding from dropping a triangle that the swept shape just touches.
    const btVector3 slack(0.001f, 0.001f, 0.001f);
    // The cast is unchecked, so every object listed in cb.terrains must carry a HeightfieldShape.
    const auto& field = *static_cast<const HeightfieldShape*>(terrain->getCollisionShape());
    if (round) {
      RoundCast exact(cast, terrain->getWorldTransform());
      // The spine is given by one end and a vector: a centre at y = 1 with a half spine of 0.5
      // along Y starts at 0.5 and has length 1.
      exact.p0 = fromXf.getOrigin() - spineAxis * halfSpine;
      exact.spine = spineAxis * (2 * halfSpine);
      exact.motion = toXf.getOrigin() - fromXf.getOrigin();
      exact.radius = roundRadius;
      field.ProcessTrianglesExact(exact, lo - slack, hi + slack);
    } else {
      field.ProcessTrianglesExact(cast, lo - slack, hi + slack);
    }
  }
  if (!cb.collider) return false;
  out.fraction = cb.m_closestHitFraction;
  out.point = FromBt(cb.point);
  out.normal = FromBt(cb.normal);
  out.collider = cb.collider;
  return true;
}

bool PhysicsSystem::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                               float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  if (!CheckRayInput("SphereCast", origin, direction, maxDistance) || !std::isfinite(radius)) return false;
  Vector3 dir = direction.Normalized();
  if (dir.SqrMagnitude() == 0.0f || !(maxDistance > 0.0f) || !(radius > 0.0f)) return false;
  Flush();
  SyncDeferredFor(layerMask);
  float length = ClipRayLength(origin, dir, maxDistance);
  if (!(length > 0.0f)) return false;
  btSphereShape sphere(radius);
  SweepFilter f;
  f.layerMask = layerMask;
  f.hitTriggers = QueryHitsTriggers(triggers);
  SweepResult r;
  if (!Sweep(sphere, Quaternion::Identity(), origin, origin + dir * length, f, r)) return false;
  // The distance is how far the centre travels, not how far away the contact point is: a sphere of
  // radius 0.5 cast down from 3 above flat ground reports 2.5.
  FillHit(hit, r.collider, r.point, r.normal, r.fraction * length);
  return true;
}

bool PhysicsSystem::CapsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                                RaycastHit& hit, float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  // CheckRayInput sees only point1 as the origin, so point2 and the radius are checked here.
  if (!CheckRayInput("CapsuleCast", point1, direction, maxDistance) || !point2.IsFinite() || !std::isfinite(radius))
    return false;
  Vector3 dir = direction.Normalized();
  if (dir.SqrMagnitude() == 0.0f || !(maxDistance > 0.0f) || !(radius > 0.0f)) return false;
  Flush();
  SyncDeferredFor(layerMask);
  // Bullet's capsule is centred on its own origin, so the sweep follows the midpoint of the two
  // points.
  Vector3 centre = (point1 + point2) * 0.5f;
  float length = ClipRayLength(centre, dir, maxDistance);
  if (!(length > 0.0f)) return false;
  Vector3 axis = point2 - point1;
  // Coinciding points give no axis to turn onto; the identity rotation is then used and the
  // capsule acts as a sphere.
  float spine = axis.Magnitude();
  // Bullet's capsule lies along Y; turn Y onto the capsule's axis.
  Quaternion rot = spine > 1e-6f ? Quaternion::FromToRotation(Vector3::Up(), axis / spine) : Quaternion::Identity();
  // Bullet's height argument excludes the caps: points 1 apart with radius 0.5 make a capsule 2
  // long overall.
  btCapsuleShape capsule(radius, spine);
  SweepFilter f;
  f.layerMask = layerMask;
  f.hitTriggers = QueryHitsTriggers(triggers);
  SweepResult r;
  if (!Sweep(capsule, rot, centre, centre + dir * length, f, r)) return false;
  FillHit(hit, r.collider, r.point, r.normal, r.fraction * length);
  return true;
}

}  // namespace vk
