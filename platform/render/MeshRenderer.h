#pragma once
// Draws a mesh with a material at its object's transform. The mesh comes from code (SetMesh) or from
// the `mesh` field naming a stock shape ("box", "sphere", "capsule", "cylinder", "plane", "quad").
// Renderers with the same mesh, texture and shading are drawn together in one instanced draw call.
#include <string>

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"

namespace vk {

class MeshRenderer : public Renderer {
  VK_COMPONENT(MeshRenderer, Renderer)
 public:
  MeshRenderer() : Renderer(Kind::Mesh) {}

  std::string mesh;   // stock shape name; ignored once SetMesh gave a mesh
  Material material;

  // The mesh drawn: the one set from code, else the stock shape named by `mesh` (null if none).
  const MeshPtr& GetMesh();
  void SetMesh(MeshPtr m) {
    meshData = std::move(m);
    fromCode = meshData != nullptr;
  }

  // Named colour helpers for content bindings and messages.
  void SetColor(Color c) { material.color = c; }

  static void Reflect(TypeBuilder<MeshRenderer>& t) {
    t.Field("mesh", &MeshRenderer::mesh).Field("material", &MeshRenderer::material);
  }

 private:
  MeshPtr meshData;
  std::string resolvedName;
  bool fromCode = false;
};

}  // namespace vk
