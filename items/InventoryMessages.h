#pragma once
// Names of the messages the inventory sends. Senders and receivers use these constants, never the
// text.

namespace vk::InventoryMessages {

// To a sticker's object (or the first-person view holder) after a model was attached under it; the
// argument is the created model's SceneObject*.
inline constexpr const char* OnAttached = "OnAttached";

}  // namespace vk::InventoryMessages
