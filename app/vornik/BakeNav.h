#pragma once
// vornik --bake-nav SCENE: loads the scene (no window, no sound, no frame run), bakes its
// navigation mesh and writes it beside the scene file.
#include <string>

namespace vk {

// Returns the process exit code: 0 when the mesh was baked and written, 1 otherwise (the reason on
// standard error).
int RunBakeNav(const std::string& scene, const std::string& contentDir);

}  // namespace vk
