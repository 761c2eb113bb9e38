#include "platform/physics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/math/Scalar.h"
#include "platform/physics/PhysicsAccess.h"
#include "platform/physics/PhysicsWorldParts.h"
#include "platform/physics/QueryCallbacks.h"

namespace vk {

namespace {

using A = PhysicsAccess;

// Sweeps per pass: enough to slide into a corner and along its crease.
constexpr int kMaxSlideIterations = 5;
constexpr float kTiny = 1e-6f;

// Everything touching the capsule where it stands, for pushing it out.
struct PenetrationCallback : public btCollisionWorld::ContactResultCallback {
  QueryFilter filter;
  const btCollisionObject* self = nullptr;
  btVector3 push{0, 0, 0};
  int count = 0;
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accepts(proxy); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    float d = cp.getDistance();
    if (d >= -1e-4f) return 0;
    // Bullet's normal points from the second object towards the first.
    btVector3 n = w0->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    push += n * -d;
    ++count;
    return 0;
  }
};

}  // namespace

void CharacterController::Reflect(TypeBuilder<CharacterController>& t) {
  t.Field("height", &CharacterController::height)
      .Field("radius", &CharacterController::radius)
      .Field("slopeLimit", &CharacterController::slopeLimit)
      .Field("stepOffset", &CharacterController::stepOffset)
      .Field("skinWidth", &CharacterController::skinWidth)
      .Field("minMoveDistance", &CharacterController::minMoveDistance);
}

CharacterController::CharacterController() = default;
CharacterController::~CharacterController() = default;

void CharacterController::SetHeight(float h) {
  height = h;
  Rebuild();
}

void CharacterController::SetRadius(float r) {
  radius = r;
  Rebuild();
}

bool CharacterController::ShapeFieldsChanged() const { return height != builtHeight || radius != builtRadius; }

void CharacterController::RememberShapeFields() {
  builtHeight = height;
  builtRadius = radius;
}

std::unique_ptr<btCollisionShape> CharacterController::BuildShape(const Vector3& scale, std::string& error) {
  float r = radius * std::max(scale.x, scale.z);
  float h = height * scale.y;
  if (!std::isfinite(r) || !std::isfinite(h) || r <= 0.0f || h <= 0.0f) {
    error = fmt::format("radius {} and height {} must be positive", radius, height);
    return nullptr;
  }
  // A shape change may leave the capsule overlapping something: push it out on the next move.
  hasLastEnd = false;
  return std::make_unique<btCapsuleShape>(r, std::max(0.0f, h - 2.0f * r));
}

float CharacterController::ContactGap() const {
  float skin = std::isfinite(skinWidth) ? skinWidth : 0.0f;
  return math::Clamp(skin, 0.005f, 0.02f);
}

Vector3 CharacterController::WorldCenter() const {
  const Transform& t = GetTransform();
  return t.Position() + t.Rotation() * Vector3::Scale(center, AbsScale(t.LossyScale()));
}

void CharacterController::PlaceCapsule(const Vector3& centre) {
  ColliderState& st = A::State(*this);
  if (!st.object) return;
  st.object->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(centre)));
  st.lastPose = Pose{GetTransform().Position(), GetTransform().Rotation()};
  st.seenStamp = GetTransform().WorldChangeStamp();
  st.system->BulletWorld()->updateSingleAabb(st.object.get());
}

bool CharacterController::SweepCapsule(const Vector3& from, const Vector3& dir, float length, Contact& out) {
  ColliderState& st = A::State(*this);
  PhysicsSystem::SweepFilter f;
  f.layerMask = st.system->Settings().CollisionMask(st.builtLayer);
  f.hitTriggers = false;
  f.ignoreObject = st.object.get();
  f.ignoreBelowController = this;
  // Swept a gap further than asked: a surface that the motion would end on (or within the gap of)
  // counts as met, and the capsule stops the gap short of it.
  const float gap = ContactGap();
  const float total = length + gap;
  const Vector3 to = from + dir * total;
  if (sweepSink) sweepSink->push_back(SweepRecord{from, to});
  PhysicsSystem::SweepResult r;
  if (!st.system->Sweep(*static_cast<const btConvexShape*>(st.shape.get()), Quaternion::Identity(), from, to, f, r)) {
    out.moved = length;
    return false;
  }
  out.moved = math::Clamp(r.fraction * total - gap, 0.0f, length);
  out.point = r.point;
  out.normal = r.normal;
  out.collider = r.collider;
  return true;
}

float CharacterController::CapsuleHalfExtent() const {
  auto* capsule = static_cast<const btCapsuleShape*>(A::State(*this).shape.get());
  return capsule ? capsule->getHalfHeight() + capsule->getRadius() : 0.0f;
}

bool CharacterController::IsLedge(const Vector3& point, const Vector3& centre, float startFeet, Vector3* surfaceNormal) {
  // An edge is a step when it is no higher than the step offset above where the feet started and
  // walkable ground lies just beyond it.
  if (!(point.y - startFeet <= std::max(0.0f, stepOffset) + ContactGap())) return false;
  Vector3 away{point.x - centre.x, 0.0f, point.z - centre.z};
  if (away.SqrMagnitude() < 1e-10f) return false;
  away = away.Normalized();
  ColliderState& st = A::State(*this);
  const Vector3 from = point + away * 0.02f + Vector3::Up() * 0.05f;
  const Vector3 to = from + Vector3::Down() * 0.1f;
  ClosestRayCallback cb(ToBt(from), ToBt(to));
  cb.filter.layerMask = st.system->Settings().CollisionMask(st.builtLayer);
  cb.filter.hitTriggers = false;
  cb.filter.ignoreObject = st.object.get();
  cb.filter.ignoreBelowController = this;
  st.system->BulletWorld()->rayTest(ToBt(from), ToBt(to), cb);
  if (!cb.collider) return false;
  const Vector3 n = FromBt(cb.normal.normalized());
  if (n.y < std::cos(math::Clamp(slopeLimit, 0.0f, 90.0f) * math::kDeg2Rad) - 1e-4f) return false;
  if (surfaceNormal) *surfaceNormal = n;
  return true;
}

Vector3 CharacterController::Depenetrate(const Vector3& centre) {
  ColliderState& st = A::State(*this);
  Vector3 c = centre;
  const float r = static_cast<btCapsuleShape*>(st.shape.get())->getRadius();
  for (int iteration = 0; iteration < 4; ++iteration) {
    st.object->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(c)));
    PenetrationCallback cb;
    cb.self = st.object.get();
    cb.filter.layerMask = st.system->Settings().CollisionMask(st.builtLayer);
    cb.filter.hitTriggers = false;
    cb.filter.ignoreObject = st.object.get();
    cb.filter.ignoreBelowController = this;
    st.system->BulletWorld()->contactTest(st.object.get(), cb);
    if (cb.count == 0) break;
    Vector3 push = FromBt(cb.push);
    // Out by the overlap plus the gap, never further than a radius per round.
    float len = push.Magnitude();
    if (len < 1e-6f) break;
    push = push * (std::min(len + ContactGap(), r) / len);
    c += push;
  }
  return c;
}

CharacterController::SlideResult CharacterController::Slide(const Vector3& start, const Vector3& motion, bool withStep,
                                                            std::vector<PendingHit>& hits) {
  SlideResult result;
  const float cosSlope = std::cos(math::Clamp(slopeLimit, 0.0f, 90.0f) * math::kDeg2Rad) - 1e-4f;
  const Vector3 up = Vector3::Up();
  Vector3 c = start;
  float travelled = 0.0f;
  uint8_t fl = CollisionNone;
  const float vertical = motion.y;
  const Vector3 lateral{motion.x, 0.0f, motion.z};
  const float lateralLength = lateral.Magnitude();
  const float halfExtent = CapsuleHalfExtent();
  const float step = withStep ? std::max(0.0f, stepOffset) : 0.0f;
  auto record = [&](const Contact& h, const Vector3& dir) {
    hits.push_back(PendingHit{Ref<Collider>(h.collider), h.point, h.normal, dir, travelled});
  };

  // 1. Up: the upward part of the motion, plus the step.
  const float rise = std::max(vertical, 0.0f);
  float upDone = 0.0f;
  if (rise + step > kTiny) {
    const float want = rise + step;
    Contact h;
    const bool met = SweepCapsule(c, up, want, h);
    upDone = h.moved;
    if (met) {
      if (rise > 0.0f && upDone < rise) {
        fl |= CollisionAbove;
        travelled = upDone;
        record(h, up);
      }
    }
    c += up * upDone;
    travelled = std::min(upDone, rise);
  }
  const float lifted = std::max(0.0f, upDone - rise);

  // Sweeps along `remaining` and moves the capsule up to what it meets. False (having gone all the
  // way) when nothing was met; otherwise `h`, `dir` and `length` describe the contact.
  auto sweepStep = [&](const Vector3& remaining, Vector3& dir, float& length, Contact& h) {
    length = remaining.Magnitude();
    dir = remaining / length;
    if (!SweepCapsule(c, dir, length, h)) {
      c += remaining;
      travelled += length;
      return false;
    }
    c += dir * h.moved;
    travelled += h.moved;
    return true;
  };

  // 2. Sideways, sliding along what it meets; walls are treated as vertical so that sliding along
  // a steep surface never climbs it.
  if (lateralLength > kTiny) {
    Vector3 remaining = lateral;
    Vector3 planes[kMaxSlideIterations];
    int planeCount = 0;
    for (int it = 0; it < kMaxSlideIterations && remaining.SqrMagnitude() > kTiny * kTiny; ++it) {
      float length;
      Vector3 dir;
      Contact h;
      if (!sweepStep(remaining, dir, length, h)) break;
      const float moved = h.moved;
      record(h, dir);
      Vector3 n = h.normal;
      const Vector3 left = dir * (length - moved);
      Vector3 next;
      if (n.y >= cosSlope) {
        // Ground it may walk on: go up (or down) along it, keeping the whole horizontal motion.
        fl |= CollisionBelow;
        next = Vector3{left.x, -(left.x * n.x + left.z * n.z) / n.y, left.z};
      } else {
        // A wall or a slope too steep: slide along it as if it were vertical, so it is never climbed.
        fl |= CollisionSides;
        result.sideBlocked = true;
        Vector3 flat{n.x, 0.0f, n.z};
        if (flat.SqrMagnitude() > 1e-8f) n = flat.Normalized();
        next = Vector3::ProjectOnPlane(left, n);
      }
      for (int k = 0; k < planeCount; ++k) {
        if (Vector3::Dot(next, planes[k]) < -1e-6f) {
          // Caught between two planes: follow their crease, or stop.
          Vector3 crease = Vector3::Cross(planes[k], n).Normalized();
          next = crease * Vector3::Dot(left, crease);
          break;
        }
      }
      if (Vector3::Dot(next, lateral) <= 0.0f) next = Vector3::Zero();  // never turn back
      planes[planeCount++] = n;
      remaining = next;
    }
  }

  // 3. Down: the downward part of the motion, plus whatever the step lifted.
  bool landed = false;
  const float drop = std::max(-vertical, 0.0f) + lifted;
  if (drop > kTiny) {
    Vector3 remaining = Vector3::Down() * drop;
    for (int it = 0; it < kMaxSlideIterations && remaining.SqrMagnitude() > kTiny * kTiny; ++it) {
      float length;
      Vector3 dir;
      Contact h;
      if (!sweepStep(remaining, dir, length, h)) break;
      const float moved = h.moved;
      // Perched on the edge of a step, the contact is the rounded edge; what the capsule stands on
      // is the walkable surface beyond it, so that surface's normal is what the contact reports.
      const bool walkable = h.normal.y >= cosSlope;
      Vector3 ledgeNormal;
      const bool ledge = !walkable && IsLedge(h.point, c, start.y - halfExtent, &ledgeNormal);
      if (ledge) h.normal = ledgeNormal;
      record(h, dir);
      if (h.normal.y > 1e-3f) {
        fl |= CollisionBelow;
      } else {
        fl |= CollisionSides;
      }
      if (walkable || ledge) {
        fl |= CollisionBelow;
        landed = true;  // on walkable ground, or perched on the edge of a step
        break;
      }
      // Too steep to stand on: slide down along it.
      Vector3 next = Vector3::ProjectOnPlane(dir * (length - moved), h.normal);
      if (next.y >= -kTiny) break;
      remaining = next;
    }
  }

  // A step that ends higher than it started must end standing on walkable ground, not resting on
  // a slope too steep to climb.
  if (step > 0.0f && lifted > kTiny && c.y > start.y + rise + 1e-4f && !landed) result.invalidStep = true;
  result.position = c;
  result.flags = fl;
  return result;
}

uint8_t CharacterController::Move(const Vector3& motion) {
  ColliderState& st = A::State(*this);
  if (!st.system || !IsActiveAndEnabled()) {
    if (!warnedInactive) {
      warnedInactive = true;
      Log::Warning("CharacterController on \"{}\": Move called while it is not active or has no PhysicsSystem",
                   Owner().Path());
    }
    return CollisionNone;
  }
  if (!motion.IsFinite()) {
    Log::Error("CharacterController on \"{}\": Move with a non-finite motion is ignored", Owner().Path());
    return CollisionNone;
  }
  PhysicsSystem& system = *st.system;
  Transform& t = GetTransform();
  if (ShapeFieldsChanged() || !center.ExactlyEquals(st.builtCenter) || Owner().Layer() != st.builtLayer ||
      !AbsScale(t.LossyScale()).ExactlyEquals(st.builtScale))
    system.MarkDirty(*this);
  system.Flush();
  if (!st.object) return CollisionNone;  // invalid shape: already reported

  const Vector3 position = t.Position();
  if (!position.IsFinite()) {
    Log::Error("CharacterController on \"{}\": object position is not finite; Move ignored", Owner().Path());
    return CollisionNone;
  }
  const Vector3 offset = t.Rotation() * Vector3::Scale(center, st.builtScale);
  Vector3 start = position + offset;
  // Placed by someone else, or reshaped: first get out of whatever it overlaps.
  if (!hasLastEnd || !position.ExactlyEquals(lastEnd)) start = Depenetrate(start);

  std::vector<PendingHit> hits;
  SlideResult r;
  // Every sweep of this move stays near the start (a sweep that does not is served as usual).
  const float reach = 2.0f * motion.Magnitude() + std::max(0.0f, stepOffset) + 4.0f * ContactGap() + 0.05f;
  const float radius = static_cast<const btCapsuleShape*>(st.shape.get())->getRadius();
  const Vector3 half{radius + reach, CapsuleHalfExtent() + reach, radius + reach};
  std::optional<PhysicsSystem::SweepRegion> region;
  region.emplace(system, start - half, start + half);
  if (motion.Magnitude() < minMoveDistance) {
    r.position = start;
    r.flags = CollisionNone;
  } else {
    // First as asked; if something blocked the way and the controller stands on the ground, again
    // with the step offset, kept when it gets further.
    r = Slide(start, motion, false, hits);
    const Vector3 flatMotion{motion.x, 0.0f, motion.z};
    if (r.sideBlocked && grounded && stepOffset > 0.0f && flatMotion.SqrMagnitude() > kTiny * kTiny) {
      std::vector<PendingHit> stepHits;
      SlideResult stepped = Slide(start, motion, true, stepHits);
      auto progress = [&](const Vector3& p) { return Vector3::Dot(p - start, flatMotion); };
      if (!stepped.invalidStep && progress(stepped.position) > progress(r.position) + 1e-4f) {
        r = stepped;
        hits.swap(stepHits);
      }
    }
  }

  region.reset();  // closed before anything else may move or change

  // Not moved (standing on the ground): the transform is left alone, so its change stamp says so.
  if (const Vector3 end = r.position - offset; !end.ExactlyEquals(position)) t.SetPosition(end);
  lastEnd = t.Position();
  hasLastEnd = true;
  const float dt = GetWorld().Time().deltaTime > 0.0f ? GetWorld().Time().deltaTime : GetWorld().Time().fixedDeltaTime;
  velocity = dt > 0.0f ? (lastEnd - position) / dt : Vector3::Zero();
  flags = r.flags;
  grounded = (flags & CollisionBelow) != 0;
  PlaceCapsule(r.position);

  // Report the contacts to every component of this object that listens (overrides OnControllerHit),
  // in the order they were met. A receiver may destroy anything, this controller included, so
  // everything is re-resolved before each call.
  const uint8_t result = flags;
  if (!hits.empty()) {
    Ref<CharacterController> self(this);
    std::vector<Ref<Component>> receivers;
    for (auto& comp : Owner().Components())
      if (comp->Type().HearsControllerHits()) receivers.emplace_back(comp.get());
    for (const PendingHit& h : hits) {
      CharacterController* me = self.Get();
      Collider* other = h.collider.Get();
      if (!me) break;
      if (!other) continue;
      ControllerHit hit;
      hit.controller = me;
      hit.collider = other;
      hit.colliderRef = h.collider;
      hit.object = &other->Owner();
      const ColliderState& cs = A::State(*other);
      hit.rigidbody = cs.compoundBody ? cs.compoundBody : cs.attachedBody;
      hit.point = h.point;
      hit.normal = h.normal;
      hit.moveDirection = h.direction;
      hit.moveLength = h.travelled;
      for (const Ref<Component>& rc : receivers) {
        Component* comp = rc.Get();
        if (comp && comp->IsActiveAndEnabled()) comp->OnControllerHit(hit);
      }
    }
  }
  return result;
}

}  // namespace vk
