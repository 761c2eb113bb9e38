#pragma once
// Writes interface geometry into a UiDrawList. Callers give points in screen pixels with y up (the
// retained tree's space); the painter flips them into the list's top-left space. Consecutive shapes
// with the same texture and clip rectangle share one command (one draw call). Solid shapes sample the
// font atlas's white texel, so text and panels drawn in turn still batch together.
#include <vector>

#include "platform/math/Color.h"
#include "platform/render/UiDrawData.h"
#include "platform/ui/Rect.h"

namespace vk {

class FontLibrary;
struct TextLayoutResult;

uint32_t PackColor(const Color& c);

class UiPainter {
 public:
  UiPainter(UiDrawList& list, int width, int height, FontLibrary* fonts);

  int Width() const { return width; }
  int Height() const { return height; }

  // Clip rectangles in screen pixels, y up; each push intersects with the current one.
  void PushClip(const Rect& screenRect);
  void PopClip();
  const Rect& CurrentClip() const { return clips.back(); }

  // A quad with corners in order lower-left, lower-right, upper-right, upper-left and their texture
  // coordinates (v up, as textures are stored).
  void Quad(const Vector2 corners[4], const Vector2 uvs[4], const Texture* texture, const Color& color);
  void QuadPacked(const Vector2 corners[4], const Vector2 uvs[4], const Texture* texture, uint32_t color);
  void SolidQuad(const Vector2 corners[4], const Color& color);
  void FillRect(const Rect& screenRect, const Color& color);
  void FillCircle(Vector2 center, float radius, const Color& color, int segments = 32);
  void Ring(Vector2 center, float radius, float thickness, const Color& color, int segments = 40);
  void Outline(const Rect& screenRect, float thickness, const Color& color);
  // Text laid out in local units, placed by `toScreen` (local point with y up from the text's top-left
  // corner going down as y decreases) — the caller maps units to pixels.
  void Text(const TextLayoutResult& layout, const Affine2& toScreen, const float* lineOffsets);
  // Appends a ready list that is already in the top-left space (the immediate-mode toolkit's output).
  void AppendRaw(const UiDrawList& other);

 private:
  UiDrawCommand& CommandFor(const Texture* texture);
  UiDrawList& list;
  int width, height;
  FontLibrary* fonts;
  std::vector<Rect> clips;
};

}  // namespace vk
