#pragma once
// The root of an interface tree, drawn over the 3-D views. Its rectangle is the whole screen in canvas
// units: with `ScaleWithScreenSize` one canvas unit is (screen / referenceResolution) pixels, blending
// the width and height ratios geometrically by `matchWidthOrHeight` (0 = width, 1 = height), so a
// layout made for 1280 x 720 fits a phone in portrait or landscape and a desktop alike. With
// `ConstantPixelSize` one unit is `scaleFactor` pixels (2 or 3 on dense screens).
// Canvases draw in ascending `sortingOrder`; the higher one is on top and is hit first.
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector2.h"

namespace vk {

enum class CanvasScaleMode : int { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

class Canvas : public Component {
  VK_COMPONENT(Canvas, Component)
 public:
  CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
  Vector2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 0.5f;
  float scaleFactor = 1;
  int sortingOrder = 0;

  // A canvas is a node: it gets a rectangle component when it has none.
  void OnCreate() override;
  void OnDestroy() override;

  // Pixels per canvas unit for a screen of this size.
  float ScaleFor(int screenWidth, int screenHeight) const;
  // For the screen the interface was last laid out on.
  float Scale() const;
  static int ScreenWidth();
  static int ScreenHeight();
  // The interface system sets the screen size each frame (tests may set it too).
  static void SetScreenSize(int width, int height);

  static void Reflect(TypeBuilder<Canvas>& t) {
    t.Field("scaleMode", &Canvas::scaleMode)
        .Field("referenceResolution", &Canvas::referenceResolution)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .Field("scaleFactor", &Canvas::scaleFactor)
        .Field("sortingOrder", &Canvas::sortingOrder);
  }
};

}  // namespace vk
