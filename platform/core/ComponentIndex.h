#pragma once
// ComponentIndex: the world's components by type, so that finds and systems reach the components of
// one type without walking the world.
//
// A component is listed under its own type and under every base type up to (not including)
// Component, from the moment it becomes part of a scene (templates are never listed) until it is
// torn down. Activation and enabling do not change the lists: the caller filters on them, which
// keeps the lists exact through any change of state without bookkeeping on every toggle.
//
// Each list is in find order: by the creation order of the owning object, then by the creation
// order of the component (the order of the object's own component list). That is the order a walk
// over the world's objects would produce, so finds keep their results exactly.
//
// Removal blanks an entry in place; blanks are squeezed out by Compact, which never runs while a
// visit is in progress.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/Component.h"

namespace vk {

class TypeInfo;

class ComponentIndex {
 public:
  struct Entry {
    uint64_t objectOrder = 0;
    uint64_t componentOrder = 0;
    Component* component = nullptr;  // null once removed
    bool Before(uint64_t o, uint64_t c) const {
      return objectOrder < o || (objectOrder == o && componentOrder < c);
    }
  };

  // Lists c under its type and every base type. Listing twice is harmless.
  void Add(Component& c, uint64_t objectOrder, uint64_t componentOrder);
  // Takes c out of every list it is in.
  void Remove(const Component& c, uint64_t objectOrder, uint64_t componentOrder);
  // Squeezes blanks out of lists where they make up a quarter or more (not during a visit).
  void Compact();

  // Calls f(Component&) for each listed component of the type (or derived), in find order.
  // Components listed during the visit may or may not be seen; none is seen twice, and one removed
  // during the visit is not seen after its removal. Return false from f to stop.
  template <typename F>
  void Visit(const TypeInfo& type, F&& f) const;

  // Number of listed components of the type (or derived), whatever their state.
  size_t Count(const TypeInfo& type) const;

 private:
  struct List {
    std::vector<Entry> entries;
    size_t blanks = 0;
  };
  const List* Find(const TypeInfo& type) const;
  List& Get(const TypeInfo& type);

  std::vector<List> lists;  // by TypeInfo::Id
  mutable int visiting = 0;
};

}  // namespace vk

#include "platform/core/TypeInfo.h"

namespace vk {

inline const ComponentIndex::List* ComponentIndex::Find(const TypeInfo& type) const {
  return type.Id() < lists.size() ? &lists[type.Id()] : nullptr;
}

template <typename F>
void ComponentIndex::Visit(const TypeInfo& type, F&& f) const {
  const uint32_t id = type.Id();
  if (id >= lists.size() || lists[id].entries.empty()) return;
  ++visiting;
  // An insertion in the middle (a component added to an older object) shifts later entries one
  // place on: the keys tell what was already visited.
  uint64_t lastObject = 0, lastComponent = 0;
  bool any = false;
  // The lists may grow (and move) while f runs: index afresh each time.
  for (size_t i = 0; i < lists[id].entries.size(); ++i) {
    const Entry e = lists[id].entries[i];
    if (!e.component) continue;
    if (any && !(lastObject < e.objectOrder || (lastObject == e.objectOrder && lastComponent < e.componentOrder)))
      continue;
    any = true;
    lastObject = e.objectOrder;
    lastComponent = e.componentOrder;
    if (!f(*e.component)) break;
  }
  --visiting;
}

}  // namespace vk
