/*
 * Resolves the stock mesh on demand and remembers the name tried, so an unknown name is looked up
 * and warned about once until `mesh` changes.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/log/Log.h"
#include "platform/render/PrimitiveMesh.h"

namespace vk {

const MeshPtr& MeshRenderer::GetMesh() {
  if (!fromCode && resolvedName != mesh) {
    resolvedName = mesh;
    meshData = mesh.empty() ? nullptr : PrimitiveMesh::Get(mesh);
    if (!mesh.empty() && !meshData)
      Log::Warning("MeshRenderer on \"{}\": no stock mesh named \"{}\"", Owner().Path(), mesh);
  }
  return meshData;
}

}  // namespace vk
