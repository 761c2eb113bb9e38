#pragma once
// A sprite (a texture from content, by name) or a flat colour panel, tinted by `color`. With
// `fillAmount` below 1 it draws only that fraction from the left (bars). `preserveAspect` fits the
// sprite inside the rectangle without stretching.
#include <string>

#include "platform/math/Vector4.h"
#include "platform/ui/Graphic.h"

namespace vk {

// Simple stretches the sprite over the rectangle; Sliced keeps its `border` (texels: left, bottom,
// right, top) at their size in canvas units and stretches only the middle, so one small sprite makes
// panels and buttons of any size.
enum class ImageType : int { Simple = 0, Sliced = 1 };

class Image : public Graphic {
  VK_COMPONENT(Image, Graphic)
 public:
  std::string sprite;       // content texture name; "" = flat colour
  TexturePtr spriteTexture; // set by code (takes precedence over `sprite`)
  ImageType type = ImageType::Simple;
  Vector4 border{0, 0, 0, 0};
  float fillAmount = 1;
  bool preserveAspect = false;

  void Populate(UiDrawContext& ctx) override;

  static void Reflect(TypeBuilder<Image>& t) {
    t.Field("sprite", &Image::sprite)
        .Field("type", &Image::type)
        .Field("border", &Image::border)
        .Field("fillAmount", &Image::fillAmount)
        .Field("preserveAspect", &Image::preserveAspect);
  }

 private:
  void DrawSliced(UiDrawContext& ctx, const Texture& tex);
};

// A texture drawn as is with a texture-coordinate rectangle (minimap, camera pictures).
class RawImage : public Graphic {
  VK_COMPONENT(RawImage, Graphic)
 public:
  TexturePtr texture;
  std::string textureName;
  Rect uvRect{0, 0, 1, 1};

  void Populate(UiDrawContext& ctx) override;

  static void Reflect(TypeBuilder<RawImage>& t) { t.Field("textureName", &RawImage::textureName); }
};

}  // namespace vk
