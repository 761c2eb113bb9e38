#pragma once

namespace vk {

// Makes every physics component known by name to content files.
void RegisterPhysicsTypes();

}  // namespace vk
