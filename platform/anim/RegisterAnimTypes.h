#pragma once

namespace vk {
// Makes the animation components known to content files.
void RegisterAnimTypes();
}  // namespace vk
