#pragma once
// Named messages: a call by method name to every component of an object that registered a method of
// that name (see TypeBuilder::Method). Delivery is an immediate, synchronous call; no receiver is
// required. The argument is optional; a receiver whose parameter type does not match is skipped and
// the mismatch logged.
#include <any>
#include <string_view>

namespace vk {

class SceneObject;

// To the components of `target`. Returns how many components received it.
int SendMessage(SceneObject& target, std::string_view name, const std::any& arg = {});
// To `target`, then each of its parents up to the root.
int SendMessageUpwards(SceneObject& target, std::string_view name, const std::any& arg = {});
// To `target` and all its descendants (depth first, self first), active objects only.
int BroadcastMessage(SceneObject& target, std::string_view name, const std::any& arg = {});

}  // namespace vk
