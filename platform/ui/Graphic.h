#pragma once
// Base of everything an interface node draws. Drawn while enabled and active, in tree order.
// `raycastTarget` = false leaves the node out of pointer hit tests (it still draws).
#include <functional>
#include <memory>
#include <string>

#include "platform/core/TypeBuilder.h"
#include "platform/math/Color.h"
#include "platform/render/Texture.h"
#include "platform/ui/Rect.h"

namespace vk {

class UiPainter;
class FontLibrary;
class RectTransform;

// What a graphic needs to draw itself.
struct UiDrawContext {
  UiPainter* painter = nullptr;
  FontLibrary* fonts = nullptr;
  Affine2 toScreen;        // node's own space -> screen pixels (y up)
  Rect rect;               // node's rectangle in its own space
  float pixelsPerUnit = 1; // screen pixels per unit along x (scale of the whole chain)
  float time = 0;          // unscaled seconds, for blinking carets
  // Texture by content name (textures/<name>); null when unknown.
  std::function<TexturePtr(const std::string&)> findTexture;
};

class Graphic : public Component {
  VK_COMPONENT(Graphic, Component)
 public:
  Color color = Color::White();
  bool raycastTarget = true;

  // Tint set by a selectable that drives this graphic (hover / pressed); not content.
  Color stateTint = Color::White();
  Color DrawColor() const { return color * stateTint; }

  virtual void Populate(UiDrawContext& ctx) {}

  static void Reflect(TypeBuilder<Graphic>& t) {
    t.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
  }
};

// Children of a node with a mask are clipped to its rectangle, for drawing and for hit tests (scroll
// views). Clipping is by the rectangle's bounds on the screen.
class RectMask : public Component {
  VK_COMPONENT(RectMask, Component)
 public:
  static void Reflect(TypeBuilder<RectMask>& t) {}
};

}  // namespace vk
