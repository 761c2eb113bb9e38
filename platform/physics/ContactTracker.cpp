/*
 * Turns the contact points left by a physics step into per-pair events and hands them to the
 * components on both sides. Gather reduces the points to a sorted list of touching pairs and
 * compares it with the list from the step before, which gives the enter, stay and exit events.
 * Deliver runs later and calls the components, so callbacks never run while the manifolds are
 * being read. Touches hold raw pointers and serve only within Gather; pairs and events hold Refs,
 * which are resolved again before use.
 */
#include "platform/physics/ContactTracker.h"

#include <algorithm>

#include "platform/core/SceneObject.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/PhysicsAccess.h"
#include "platform/physics/PhysicsSystem.h"

namespace vk {

namespace {

using A = PhysicsAccess;

// Linear velocity of what a collider moves with, as it was before the last step.
Vector3 VelocityOf(Collider& c) {
  const ColliderState& st = A::State(c);
  if (st.isController) return static_cast<CharacterController&>(c).Velocity();
  Rigidbody* body = st.compoundBody ? st.compoundBody : st.attachedBody;
  if (!body) return Vector3::Zero();
  const BodyState& bs = A::State(*body);
  if (!bs.created) return Vector3::Zero();
  // The solver has already changed a dynamic body's velocity by now, so the value saved before the
  // step is used. A kinematic body is not changed by the solver, and its current velocity serves.
  return bs.builtKinematic ? FromBt(bs.body->getLinearVelocity()) : bs.preStepVelocity;
}

// The objects whose components hear about a collider's contacts: its own, and its body's if that
// is another object.
void Receivers(Collider& c, std::vector<Ref<Component>>& out) {
  out.clear();
  for (auto& comp : c.Owner().Components()) out.emplace_back(comp.get());
  const ColliderState& st = A::State(c);
  Rigidbody* body = st.compoundBody ? st.compoundBody : st.attachedBody;
  // Skipped when the body sits on the collider's own object, whose components would otherwise be
  // called twice.
  if (body && &body->Owner() != &c.Owner())
    for (auto& comp : body->Owner().Components()) out.emplace_back(comp.get());
}

}  // namespace

void ContactTracker::Clear() {
  // Pairs dropped here get no exit events.
  previous.clear();
  events.clear();
}

void ContactTracker::Gather(PhysicsSystem& system, btDispatcher& dispatcher) {
  touches.clear();
  const float touchDistance = system.Settings().contactDistance;
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int n = m->getNumContacts();
    if (n == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    const bool trigger = ((o0->getCollisionFlags() | o1->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
    // Solid contacts between two bodies that cannot be pushed are not reported, but a trigger
    // still notices a kinematic or static object.
    if (!trigger && o0->isStaticOrKinematicObject() && o1->isStaticOrKinematicObject()) continue;
    for (int k = 0; k < n; ++k) {
      const btManifoldPoint& cp = m->getContactPoint(k);
      // Bullet also keeps points whose surfaces are slightly apart. With a contactDistance of
      // 0.02, a gap of 0.01 counts as touching for a solid pair but not for a trigger, which needs
      // a distance of zero or less.
      if (cp.getDistance() > (trigger ? 0.0f : touchDistance)) continue;
      Collider* c0 = PhysicsSystem::ResolveCollider(o0, cp.m_index0);
      Collider* c1 = PhysicsSystem::ResolveCollider(o1, cp.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      const uint64_t id0 = A::State(*c0).stableId, id1 = A::State(*c1).stableId;
      // The lower id always becomes side a, whichever order Bullet used. For ids 9 and 4 the sides
      // swap, and a normal of (0, 1, 0) is stored as (0, -1, 0).
      const bool swap = id1 < id0;
      Touch t;
      t.idA = swap ? id1 : id0;
      t.idB = swap ? id0 : id1;
      t.trigger = trigger;
      t.order = static_cast<uint32_t>(touches.size());
      t.a = swap ? c1 : c0;
      t.b = swap ? c0 : c1;
      // Bullet's normal points from body 1 towards body 0; ours from b towards a.
      Vector3 normal = FromBt(cp.m_normalWorldOnB);
      t.point.normal = swap ? -normal : normal;
      t.point.point = (FromBt(cp.getPositionWorldOnA()) + FromBt(cp.getPositionWorldOnB())) * 0.5f;
      t.point.separation = cp.getDistance();
      touches.push_back(t);
    }
  }
  // Manifolds come in the broadphase's order; sorting by the id pair makes the result canonical.
  std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) {
    if (x.idA != y.idA) return x.idA < y.idA;
    if (x.idB != y.idB) return x.idB < y.idB;
    if (x.trigger != y.trigger) return x.trigger < y.trigger;
    // std::sort may reorder equal keys, so the gathering order settles the tie and keeps a pair's
    // points in sequence.
    return x.order < y.order;
  });
  std::vector<Pair> current;
  for (const Touch& t : touches) {
    // Equal keys are adjacent after the sort, so comparing with the last pair is enough to merge
    // the points of several manifolds into one pair.
    if (current.empty() || current.back().idA != t.idA || current.back().idB != t.idB ||
        current.back().trigger != t.trigger) {
      Pair p;
      p.idA = t.idA;
      p.idB = t.idB;
      p.trigger = t.trigger;
      p.a = Ref<Collider>(t.a);
      p.b = Ref<Collider>(t.b);
      p.velocityA = VelocityOf(*t.a);
      p.velocityB = VelocityOf(*t.b);
      current.push_back(std::move(p));
    }
    if (!t.trigger) current.back().points.push_back(t.point);
  }

  size_t i = 0, j = 0;
  // Walks both sorted lists together. If previous holds (1,2) and (1,5) and current holds (1,5)
  // and (2,3), the result is an exit for (1,2), an enter for (2,3), and for (1,5) a stay if it is
  // a trigger pair or nothing if it is solid.
  while (i < previous.size() || j < current.size()) {
    if (j == current.size() || (i < previous.size() && KeyLess(previous[i], current[j]))) {
      Pair gone = std::move(previous[i++]);
      gone.points.clear();
      // An exit reports the velocities of the step that broke the contact, not those stored while
      // it lasted. A side that no longer exists keeps its stored value.
      if (Collider* a = gone.a.Get()) gone.velocityA = VelocityOf(*a);
      if (Collider* b = gone.b.Get()) gone.velocityB = VelocityOf(*b);
      events.push_back(Event{gone.trigger ? EventKind::TriggerExit : EventKind::CollisionExit, std::move(gone)});
    } else if (i == previous.size() || KeyLess(current[j], previous[i])) {
      const Pair& fresh = current[j++];
      events.push_back(Event{fresh.trigger ? EventKind::TriggerEnter : EventKind::CollisionEnter, fresh});
    } else {
      if (current[j].trigger) events.push_back(Event{EventKind::TriggerStay, current[j]});
      ++i;
      ++j;
    }
  }
  // The list must stay sorted, because the next merge relies on it.
  previous = std::move(current);
}

void ContactTracker::SendTrigger(EventKind kind, Collider& receiver, Collider& other) {
  // The targets are copied as Refs because a callback may add or remove components. Each one is
  // resolved and checked just before its call, so a component destroyed or disabled by an earlier
  // callback is passed over.
  std::vector<Ref<Component>> targets;
  Receivers(receiver, targets);
  for (const Ref<Component>& r : targets) {
    Component* comp = r.Get();
    if (!comp || !comp->IsActiveAndEnabled()) continue;
    switch (kind) {
      case EventKind::TriggerEnter:
        comp->OnTriggerEnter(other);
        break;
      case EventKind::TriggerStay:
        comp->OnTriggerStay(other);
        break;
      default:
        comp->OnTriggerExit(other);
        break;
    }
  }
}

void ContactTracker::SendCollision(EventKind kind, Collider& receiver, const Collision& collision) {
  std::vector<Ref<Component>> targets;
  Receivers(receiver, targets);
  for (const Ref<Component>& r : targets) {
    Component* comp = r.Get();
    if (!comp || !comp->IsActiveAndEnabled()) continue;
    if (kind == EventKind::CollisionEnter)
      comp->OnCollisionEnter(collision);
    else
      comp->OnCollisionExit(collision);
  }
}

void ContactTracker::Deliver() {
  std::vector<Event> due;
  // Taking the whole queue first means the loop runs over a list that callbacks cannot change.
  due.swap(events);
  for (const Event& e : due) {
    Collider* a = e.pair.a.Get();
    Collider* b = e.pair.b.Get();
    if (!a || !b) continue;  // one side was destroyed: there is nothing to report it as
    if (e.pair.trigger) {
      SendTrigger(e.kind, *a, *b);
      // Side a's callbacks may have destroyed either collider, so both are looked up again before
      // side b is told.
      if ((a = e.pair.a.Get()) && (b = e.pair.b.Get())) SendTrigger(e.kind, *b, *a);
      continue;
    }
    auto describe = [](Collider& self, Collider& other, const Vector3& vSelf, const Vector3& vOther,
                       const std::vector<ContactPoint>& points, bool flip) {
      Collision c;
      c.collider = &other;
      c.colliderRef = Ref<Collider>(&other);
      c.object = &other.Owner();
      const ColliderState& st = A::State(other);
      c.rigidbody = st.compoundBody ? st.compoundBody : st.attachedBody;
      c.thisCollider = &self;
      // Each side sees its own motion relative to the other. If a falls at (0, -5, 0) onto a
      // resting b, a receives (0, -5, 0) and b receives (0, 5, 0).
      c.relativeVelocity = vSelf - vOther;
      c.contacts = points;
      // Stored normals point from b towards a, so they are reversed when b is the receiver.
      if (flip)
        for (ContactPoint& p : c.contacts) p.normal = -p.normal;
      return c;
    };
    SendCollision(e.kind, *a, describe(*a, *b, e.pair.velocityA, e.pair.velocityB, e.pair.points, false));
    if ((a = e.pair.a.Get()) && (b = e.pair.b.Get()))
      SendCollision(e.kind, *b, describe(*b, *a, e.pair.velocityB, e.pair.velocityA, e.pair.points, true));
  }
}

}  // namespace vk
