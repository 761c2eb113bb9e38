#pragma once
// Base of everything the render system draws (mesh and line renderers). A renderer draws while it is
// enabled and its object is active in the hierarchy; SetEnabledInChildren switches a whole tree at
// once (hiding a dead body, an item view, a sticker set) without deactivating its objects.
#include "platform/core/SceneObject.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class Renderer : public Component {
  VK_COMPONENT(Renderer, Component)
 public:
  enum class Kind : uint8_t { Mesh, Line };
  Kind RendererKind() const { return kind; }

  // Enables or disables every renderer on root and its descendants (inactive ones included).
  static void SetEnabledInChildren(SceneObject& root, bool enabled);

  static void Reflect(TypeBuilder<Renderer>& t) {}

 protected:
  explicit Renderer(Kind k) : kind(k) {}

 private:
  Kind kind;
};

inline void Renderer::SetEnabledInChildren(SceneObject& root, bool enabled) {
  for (Renderer* r : root.GetComponentsInChildren<Renderer>(true)) r->SetEnabled(enabled);
}

}  // namespace vk
