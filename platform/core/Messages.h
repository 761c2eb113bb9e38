#pragma once
// Named messages: a call by method name to every component of an object that registered a method of
// that name (see TypeBuilder::Method). Delivery is an immediate, synchronous call; no receiver is
// required. The argument is optional; a receiver whose parameter type does not match is skipped and
// the mismatch logged.
//
// A game declares each message name once, in a header beside its sender and receivers (for example
// `HitMessages::OnHit`), and both sides use that constant. In builds with assertions (no NDEBUG) a
// message that no registered component type can receive is logged once per name when it is first
// sent: usually a misspelt name, or a receiver whose class was never registered.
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

// True when some registered component type has a method of that name (its own or inherited).
bool AnyTypeReceives(std::string_view name);

}  // namespace vk
