/*
 * Delivers a named call to the components of one object, of its chain of parents or of its
 * subtree. Each sender first gathers weak references to the objects concerned, then hands them one
 * by one to Deliver, which does the same for components. Receivers may therefore change the scene
 * during delivery, and whatever has gone by its turn is skipped.
 */
#include "platform/core/Messages.h"

#include <set>
#include <string>
#include <vector>

#include "platform/core/SceneObject.h"
#include "platform/core/TypeInfo.h"
#include "platform/log/Log.h"

namespace vk {

namespace {

#ifndef NDEBUG
// Names checked so far: receivable ones, and those already reported.
std::set<std::string, std::less<>>& CheckedNames() {
  static std::set<std::string, std::less<>> names;
  return names;
}
#endif

void CheckReceivable(std::string_view name) {
#ifndef NDEBUG
  auto& checked = CheckedNames();
  if (checked.find(name) != checked.end()) return;
  if (!AnyTypeReceives(name)) Log::Warning("Message \"{}\" is sent, but no registered component type receives it", name);
  // Recorded whether or not a receiver was found, so each name is searched for once and a type
  // registered later does not change the outcome.
  checked.emplace(name);
#else
  (void)name;
#endif
}

int Deliver(SceneObject& target, std::string_view name, const std::any& arg) {
  // Receivers may add or destroy components while handling it: deliver to a snapshot by id.
  std::vector<Ref<Component>> receivers;
  for (auto& c : target.Components())
    if (!c->IsPendingDestroy()) receivers.emplace_back(c.get());
  int count = 0;
  for (auto& r : receivers) {
    // Checked again because an earlier receiver may have destroyed this component since the
    // snapshot.
    Component* c = r.Get();
    if (!c || c->IsPendingDestroy()) continue;
    const MethodInfo* m = c->Type().FindMethod(name);
    if (!m) continue;
    // A receiver that refuses the argument is logged and not counted, and the remaining ones still
    // get the message.
    if (!m->invoke(*c, arg)) {
      Log::Error("Message \"{}\" to {} on \"{}\": the argument has the wrong type", name, c->TypeName(),
                 target.Path());
      continue;
    }
    ++count;
  }
  return count;
}

}  // namespace

bool AnyTypeReceives(std::string_view name) {
  for (const TypeInfo* t : TypeRegistry::All())
    if (t->IsComponent() && t->FindMethod(name)) return true;
  return false;
}

int SendMessage(SceneObject& target, std::string_view name, const std::any& arg) {
  CheckReceivable(name);
  return Deliver(target, name, arg);
}

int SendMessageUpwards(SceneObject& target, std::string_view name, const std::any& arg) {
  std::vector<Ref<SceneObject>> chain;
  // The chain is fixed before the first delivery, so a receiver that changes the object's parent
  // does not alter who gets the message.
  for (SceneObject* o = &target; o; o = o->Parent()) chain.emplace_back(o);
  CheckReceivable(name);
  int count = 0;
  for (auto& r : chain)
    if (SceneObject* o = r.Get()) count += Deliver(*o, name, arg);
  return count;
}

int BroadcastMessage(SceneObject& target, std::string_view name, const std::any& arg) {
  std::vector<Ref<SceneObject>> all;
  // Objects that a receiver adds during delivery are not in this list and do not get the message.
  target.VisitDepthFirst(false, [&](SceneObject& o) {
    all.emplace_back(&o);
    return true;
  });
  CheckReceivable(name);
  int count = 0;
  for (auto& r : all)
    if (SceneObject* o = r.Get()) count += Deliver(*o, name, arg);
  return count;
}

}  // namespace vk
