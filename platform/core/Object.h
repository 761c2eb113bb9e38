#pragma once
// Base of everything a World owns and hands out references to: scene objects and components.
// An object is addressed by (world id, slot index, generation); the generation changes when the slot is
// reused, so a stale reference resolves to null instead of to whatever took the slot.
#include <cstdint>

namespace vk {

class World;

struct ObjectId {
  uint32_t world = 0;       // 0 = none
  uint32_t index = 0;
  uint32_t generation = 0;

  bool IsNull() const { return world == 0; }
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

class Object {
 public:
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId Id() const { return id; }
  World& GetWorld() const { return *world; }
  // Marked for destruction (it still exists until the world processes the mark).
  bool IsPendingDestroy() const { return pendingDestroy; }

 protected:
  Object() = default;

 private:
  friend class World;
  World* world = nullptr;
  ObjectId id;
  bool pendingDestroy = false;
};

// Resolves an id to the live object it names, or null. Defined in World.cpp.
Object* ResolveObject(const ObjectId& id);

}  // namespace vk
