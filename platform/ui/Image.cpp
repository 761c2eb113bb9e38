/*
 * Turns image graphics into quads for the UiPainter. Each rectangle is moved corner by corner from
 * the node's space to the screen, then drawn textured, or in a solid colour without a texture. A
 * sliced image becomes up to nine quads, a simple one a single quad. A texture set by code wins
 * over one found by name through the draw context.
 */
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

void Image::DrawSliced(UiDrawContext& ctx, const Texture& tex) {
  const Rect& r = ctx.rect;
  float tw = static_cast<float>(tex.Width()), th = static_cast<float>(tex.Height());
  // Borders clamped to the texture and, when the rectangle is smaller, shrunk in proportion.
  float l = std::clamp(border.x, 0.0f, tw), b = std::clamp(border.y, 0.0f, th);
  // Right and top get what left and bottom leave over: 10 and 10 on a texture 16 wide become 10
  // and 6.
  float rr = std::clamp(border.z, 0.0f, tw - l), t = std::clamp(border.w, 0.0f, th - b);
  // Borders of 10 and 10 in a rectangle 10 wide give 0.5, so each is drawn 5 wide and the middle
  // column vanishes.
  float sx = (l + rr) > r.width && l + rr > 0 ? r.width / (l + rr) : 1;
  float sy = (b + t) > r.height && b + t > 0 ? r.height / (b + t) : 1;
  const float xs[4] = {r.x, r.x + l * sx, r.xMax() - rr * sx, r.xMax()};
  const float ys[4] = {r.y, r.y + b * sy, r.yMax() - t * sy, r.yMax()};
  const float us[4] = {0, l / tw, 1 - rr / tw, 1};
  const float vs[4] = {0, b / th, 1 - t / th, 1};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      // Skips empty cells, such as those of a zero border.
      if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
      DrawTextured(ctx, Rect{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]},
                   Rect{us[i], vs[j], us[i + 1] - us[i], vs[j + 1] - vs[j]}, &tex, DrawColor());
    }
}

void Image::Populate(UiDrawContext& ctx) {
  TexturePtr tex = spriteTexture;
  if (!tex && !sprite.empty() && ctx.findTexture) tex = ctx.findTexture(sprite);
  // Sliced images return here, so fillAmount and preserveAspect do not affect them.
  if (type == ImageType::Sliced && tex && !tex->Empty()) {
    DrawSliced(ctx, *tex);
    return;
  }
  Rect r = ctx.rect;
  if (preserveAspect && tex && tex->Width() > 0 && tex->Height() > 0 && r.width > 0 && r.height > 0) {
    r = r.FitAspect(static_cast<float>(tex->Width()) / tex->Height());
  }
  float fill = std::clamp(fillAmount, 0.0f, 1.0f);
  if (fill <= 0) return;
  // The texture's u range shrinks by the same fraction, so the picture is cut off, not squeezed.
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
