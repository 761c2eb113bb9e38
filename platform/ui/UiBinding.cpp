/*
 * Delivers an interface event to the objects and methods named in its bindings. InvokeBindings
 * walks a copy of the list, finds each receiver with ResolveBinding, and sends the method name as
 * a message with either the event's value or the binding's fixed argument.
 */
#include "platform/ui/UiBinding.h"

#include <cstdlib>

#include "platform/core/Messages.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {

SceneObject* ResolveBinding(const UiBinding& b, SceneObject& owner) {
  // A target that is set is final: if it yields null, the path is not tried.
  if (!b.target.IsUnset()) return b.target.Get();
  if (b.path.empty()) return &owner;
  if (b.path[0] == '/') return owner.GetWorld().FindByPath(b.path);
  // Relative: from the owner up through its parents, the first ancestor that is the path's first
  // name or holds the path below it.
  for (SceneObject* a = &owner; a; a = a->Parent()) {
    if (b.path == a->Name()) return a;
    // For "Panel/Close" and an ancestor named "Panel", the first six characters match and "Close"
    // is looked up beneath it.
    if (b.path.size() > a->Name().size() && b.path.compare(0, a->Name().size() + 1, a->Name() + "/") == 0)
      if (Transform* t = a->GetTransform().Find(b.path.substr(a->Name().size() + 1))) return &t->Owner();
    if (Transform* t = a->GetTransform().Find(b.path)) return &t->Owner();
  }
  return nullptr;
}

namespace {
// Text that is not a number becomes 0, and any Bool text other than "true" or "1" is false.
std::any FixedArgument(const UiBinding& b) {
  switch (b.argumentType) {
    case BindingArgument::None: return {};
    case BindingArgument::String: return b.argument;
    case BindingArgument::Int: return static_cast<int>(std::strtol(b.argument.c_str(), nullptr, 10));
    case BindingArgument::Float: return static_cast<float>(std::strtod(b.argument.c_str(), nullptr));
    case BindingArgument::Bool: return b.argument == "true" || b.argument == "1";
  }
  return {};
}
}  // namespace

int InvokeBindings(const std::vector<UiBinding>& bindings, SceneObject& owner, const std::any& value) {
  int reached = 0;
  // Copy: a receiver may change the owner's bindings (or destroy it) while we walk them.
  std::vector<UiBinding> calls = bindings;
  ObjectId ownerId = owner.Id();
  for (const UiBinding& b : calls) {
    // Looked up again for every call, since an earlier receiver may have destroyed the owner; the
    // remaining calls are then dropped.
    auto* live = dynamic_cast<SceneObject*>(ResolveObject(ownerId));
    if (!live) break;
    if (b.method.empty()) continue;
    SceneObject* target = ResolveBinding(b, *live);
    if (!target) {
      Log::Warning("Interface event of \"{}\": the receiver of \"{}\" is gone", live->Path(), b.method);
      continue;
    }
    int n = SendMessage(*target, b.method, value.has_value() ? value : FixedArgument(b));
    if (n == 0) Log::Warning("Interface event of \"{}\": no component of \"{}\" has \"{}\"", live->Path(), target->Path(), b.method);
    reached += n;
  }
  return reached;
}

}  // namespace vk
