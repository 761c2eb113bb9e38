#pragma once
namespace vk {
// Makes AudioSource and AudioListener known to content files by name. Safe to call more than once.
void RegisterAudioTypes();
}  // namespace vk
