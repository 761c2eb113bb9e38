#include "platform/ui/Image.h"

#include <algorithm>

#include "platform/ui/UiPainter.h"

namespace vk {

namespace {
void DrawTextured(UiDrawContext& ctx, Rect r, Rect uv, const Texture* tex, const Color& color) {
  const Affine2& m = ctx.toScreen;
  const Vector2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.xMax(), r.y}), m.Apply({r.xMax(), r.yMax()}), m.Apply({r.x, r.yMax()})};
  if (!tex) {
    ctx.painter->SolidQuad(p, color);
    return;
  }
  const Vector2 t[4] = {{uv.x, uv.y}, {uv.xMax(), uv.y}, {uv.xMax(), uv.yMax()}, {uv.x, uv.yMax()}};
  ctx.painter->Quad(p, t, tex, color);
}
}  // namespace

void Image::Populate(UiDrawContext& ctx) {
  TexturePtr tex = spriteTexture;
  if (!tex && !sprite.empty() && ctx.findTexture) tex = ctx.findTexture(sprite);
  Rect r = ctx.rect;
  if (preserveAspect && tex && tex->Width() > 0 && tex->Height() > 0 && r.width > 0 && r.height > 0) {
    float aspect = static_cast<float>(tex->Width()) / tex->Height();
    if (r.width / r.height > aspect) {
      float w = r.height * aspect;
      r.x += (r.width - w) * 0.5f;
      r.width = w;
    } else {
      float h = r.width / aspect;
      r.y += (r.height - h) * 0.5f;
      r.height = h;
    }
  }
  float fill = std::clamp(fillAmount, 0.0f, 1.0f);
  if (fill <= 0) return;
  r.width *= fill;
  DrawTextured(ctx, r, Rect{0, 0, fill, 1}, tex.get(), DrawColor());
}

void RawImage::Populate(UiDrawContext& ctx) {
  TexturePtr tex = texture;
  if (!tex && !textureName.empty() && ctx.findTexture) tex = ctx.findTexture(textureName);
  if (!tex) return;  // nothing to show: a raw image without a texture draws nothing
  DrawTextured(ctx, ctx.rect, uvRect, tex.get(), DrawColor());
}

}  // namespace vk
