#pragma once
// A call an interface event makes, kept in content: the receiving object (a reference inside the
// same file, or a path) and the name of a method registered in its components' Reflect. The call is
// a named message to that object, so every component there with the method receives it.
//
// References are remapped when a template is copied, so a button in a copy calls the copy's own
// receiver. A path without a leading '/' is looked up from the owning object upwards: the first
// ancestor (or the owner itself) that bears the path's first name, or holds the path below it, wins
// ("" = the owner), so it survives copies too; "/Root/Child" names an object of the loaded scenes.
//
//   "onClick": [{"target": {"ref": "shop"}, "method": "Buy"},
//               {"path": "Panel/Close", "method": "SetActive", "argument": "false", "argumentType": "bool"}]
#include <any>
#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class SceneObject;

enum class BindingArgument : int { None = 0, String = 1, Int = 2, Float = 3, Bool = 4 };

struct UiBinding {
  VK_RECORD(UiBinding)
  Ref<SceneObject> target;
  std::string path;
  std::string method;
  // A fixed argument for events that carry no value of their own (a click).
  std::string argument;
  BindingArgument argumentType = BindingArgument::None;

  static void Reflect(TypeBuilder<UiBinding>& t) {
    t.Field("target", &UiBinding::target)
        .Field("path", &UiBinding::path)
        .Field("method", &UiBinding::method)
        .Field("argument", &UiBinding::argument)
        .Field("argumentType", &UiBinding::argumentType);
  }
};

// Resolves the receiver of a binding owned by `owner`; null (logged by Invoke) when it is gone.
SceneObject* ResolveBinding(const UiBinding& binding, SceneObject& owner);
// Calls every binding. `value` is the event's own value (a toggle's state, a field's text); when it is
// empty the binding's fixed argument is passed. Returns how many receivers were reached.
int InvokeBindings(const std::vector<UiBinding>& bindings, SceneObject& owner, const std::any& value = {});

}  // namespace vk
