#pragma once

namespace vk {

// Makes the AI folder's components known by name to content files.
void RegisterAiTypes();

}  // namespace vk
