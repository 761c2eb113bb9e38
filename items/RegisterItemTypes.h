#pragma once

namespace vk {

// Registers the items/ folder's classes (item templates, the item database, stickers and the character inventory): each
// by one call that covers reflection and, for networked classes, the network class table. Called by RegisterAllTypes.
void RegisterItemTypes();

}  // namespace vk
