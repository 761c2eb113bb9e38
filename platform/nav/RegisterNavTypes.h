#pragma once

namespace vk {

// Makes the navigation components known by name to content files.
void RegisterNavTypes();

}  // namespace vk
