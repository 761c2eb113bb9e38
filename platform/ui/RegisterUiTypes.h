#pragma once
namespace vk {
// Makes the interface components known by name to content files.
void RegisterUiTypes();
}  // namespace vk
