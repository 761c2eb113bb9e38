#include "platform/core/Messages.h"

#include <vector>

#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"

namespace vk {

int SendMessage(SceneObject& target, std::string_view name, const std::any& arg) {
  // Receivers may add or destroy components while handling it: deliver to a snapshot by id.
  std::vector<Ref<Component>> receivers;
  for (auto& c : target.Components())
    if (!c->IsPendingDestroy()) receivers.emplace_back(c.get());
  int count = 0;
  for (auto& r : receivers) {
    Component* c = r.Get();
    if (!c || c->IsPendingDestroy()) continue;
    const MethodInfo* m = c->Type().FindMethod(name);
    if (!m) continue;
    if (!m->invoke(*c, arg)) {
      Log::Error("Message \"{}\" to {} on \"{}\": the argument has the wrong type", name, c->TypeName(),
                 target.Path());
      continue;
    }
    ++count;
  }
  return count;
}

int SendMessageUpwards(SceneObject& target, std::string_view name, const std::any& arg) {
  std::vector<Ref<SceneObject>> chain;
  for (SceneObject* o = &target; o; o = o->Parent()) chain.emplace_back(o);
  int count = 0;
  for (auto& r : chain)
    if (SceneObject* o = r.Get()) count += SendMessage(*o, name, arg);
  return count;
}

int BroadcastMessage(SceneObject& target, std::string_view name, const std::any& arg) {
  std::vector<Ref<SceneObject>> all;
  target.VisitDepthFirst(false, [&](SceneObject& o) {
    all.emplace_back(&o);
    return true;
  });
  int count = 0;
  for (auto& r : all)
    if (SceneObject* o = r.Get()) count += SendMessage(*o, name, arg);
  return count;
}

}  // namespace vk
