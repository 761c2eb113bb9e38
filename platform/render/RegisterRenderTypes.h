#pragma once
namespace vk {
// Makes the render components (Camera, MeshRenderer, LineRenderer, LineCircle, Light, RenderSettings,
// TerrainMesh) known to content files by name. Safe to call more than once.
void RegisterRenderTypes();
}  // namespace vk
