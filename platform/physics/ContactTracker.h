#pragma once
// Turns Bullet's contact manifolds after a step into trigger enter / stay / exit and collision
// enter / exit events, and delivers them. Pairs are keyed by the stable ids of their two colliders
// and kept sorted, so the events of one step always come in the same order. Internal to the
// physics layer.
#include <cstdint>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/physics/Collision.h"

class btDispatcher;

namespace vk {

class Collider;
class PhysicsSystem;

class ContactTracker {
 public:
  // Reads the manifolds of the step that just ran and queues the events it produced.
  void Gather(PhysicsSystem& system, btDispatcher& dispatcher);
  // Runs the queued callbacks. Callbacks may add, change or destroy anything.
  void Deliver();
  // Forgets every pair (the system is shutting down).
  void Clear();

  size_t PairCount() const { return previous.size(); }

 private:
  struct Pair {
    uint64_t idA = 0;  // the lower stable id
    uint64_t idB = 0;
    bool trigger = false;
    Ref<Collider> a;
    Ref<Collider> b;
    Vector3 velocityA;
    Vector3 velocityB;
    std::vector<ContactPoint> points;  // normals from b towards a
  };
  enum class EventKind : uint8_t { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter, CollisionExit };
  struct Event {
    EventKind kind;
    Pair pair;
  };
  static bool KeyLess(const Pair& x, const Pair& y) {
    if (x.idA != y.idA) return x.idA < y.idA;
    if (x.idB != y.idB) return x.idB < y.idB;
    return x.trigger < y.trigger;
  }
  static bool KeyEqual(const Pair& x, const Pair& y) {
    return x.idA == y.idA && x.idB == y.idB && x.trigger == y.trigger;
  }
  static void SendTrigger(EventKind kind, Collider& receiver, Collider& other);
  static void SendCollision(EventKind kind, Collider& receiver, const Collision& collision);

  // One touching contact point, light enough to sort.
  struct Touch {
    uint64_t idA, idB;
    bool trigger;
    uint32_t order;  // position in Bullet's manifold list, to keep equal keys in a fixed order
    Collider* a;
    Collider* b;
    ContactPoint point;
  };
  std::vector<Touch> touches;  // reused from step to step
  std::vector<Pair> previous;  // sorted by key
  std::vector<Event> events;
};

}  // namespace vk
