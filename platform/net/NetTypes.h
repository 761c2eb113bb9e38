#pragma once
// Makes the networking layer's components known to content files and its networked classes known
// to the class table. Call once at start-up on every peer (before connecting).
namespace vk {
void RegisterNetTypes();
}
