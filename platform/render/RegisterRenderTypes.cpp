/*
 * Hands the component types to TypeRegistry one by one, the base Renderer ahead of MeshRenderer,
 * which derives from it. Nothing here discovers types, so a new one needs its own line.
 */
#include "platform/core/TypeInfo.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RegisterRenderTypes.h"
#include "platform/render/TerrainMesh.h"

namespace vk {

void RegisterRenderTypes() {
  TypeRegistry::Add<Renderer>();
  TypeRegistry::Add<MeshRenderer>();
  TypeRegistry::Add<LineRenderer>();
  TypeRegistry::Add<LineCircle>();
  TypeRegistry::Add<Camera>();
  TypeRegistry::Add<Light>();
  TypeRegistry::Add<RenderSettings>();
  TypeRegistry::Add<TerrainMesh>();
}

}  // namespace vk
