#pragma once
namespace vk {
// Makes every game component type known to content files (and networked ones to the network layer).
void RegisterGameTypes();
}  // namespace vk
