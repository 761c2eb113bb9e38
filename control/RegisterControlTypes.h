#pragma once

namespace vk {

// Makes the player-control components known by name to content files.
void RegisterControlTypes();

}  // namespace vk
