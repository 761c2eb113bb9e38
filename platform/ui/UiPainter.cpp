/*
 * Turns rectangles, circles, rings and laid-out glyphs into vertices, indices and draw commands.
 * The shape methods build four corners and pass them down through SolidQuad and Quad to
 * QuadPacked, which drops quads that cannot show and appends the rest; Text packs its own colours
 * and goes straight to QuadPacked. CommandFor reads the top of the clip stack for each quad, so a
 * clip must be pushed before the shapes it should cut. AppendRaw goes round both that path and the
 * clip stack.
 */
#include "platform/ui/UiPainter.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/FontLibrary.h"
#include "platform/ui/TextLayout.h"

namespace vk {

namespace {
// Nearest whole number without a library call (the text loop calls it per glyph).
inline float RoundFast(float v) { return static_cast<float>(static_cast<long>(v + (v >= 0 ? 0.5f : -0.5f))); }
// The clamp keeps out-of-range colours from wrapping round in the cast; 0.5 becomes 127.5 and
// rounds to 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

// Red sits in the lowest byte and alpha in the highest, so opaque red packs to 0xFF0000FF.
// QuadPacked relies on this layout when it reads alpha with a shift by 24.
uint32_t PackColor(const Color& c) {
  return static_cast<uint32_t>(Byte(c.r)) | (static_cast<uint32_t>(Byte(c.g)) << 8) | (static_cast<uint32_t>(Byte(c.b)) << 16) |
         (static_cast<uint32_t>(Byte(c.a)) << 24);
}

// The angle is turned into radians first; 90 degrees gives about {0, 1, -1, 0, 0, 0}, with no
// translation.
Affine2 Affine2::Rotate(float degrees) {
  float r = degrees * 3.14159265358979f / 180.0f;
  float c = std::cos(r), s = std::sin(r);
  return {c, s, -s, c, 0, 0};
}

UiPainter::UiPainter(UiDrawList& list, int width, int height, FontLibrary* fonts)
    : list(list), width(width), height(height), fonts(fonts) {
  // The full-screen clip is the bottom of the stack and PopClip never removes it, so clips.back()
  // is valid at any time.
  clips.push_back(Rect{0, 0, static_cast<float>(width), static_cast<float>(height)});
}

void UiPainter::PushClip(const Rect& r) {
  // This reference points into the vector, so it must be read before push_back, which may move the
  // storage.
  const Rect& c = clips.back();
  float x0 = std::max(c.x, r.x), y0 = std::max(c.y, r.y);
  float x1 = std::min(c.xMax(), r.xMax()), y1 = std::min(c.yMax(), r.yMax());
  // Rectangles that do not overlap give a zero size instead of a negative one, and QuadPacked then
  // skips everything until the pop.
  clips.push_back(Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)});
}

void UiPainter::PopClip() {
  if (clips.size() > 1) clips.pop_back();
}

UiDrawCommand& UiPainter::CommandFor(const Texture* texture) {
  const Rect& c = clips.back();
  // The flip swaps the edges: with a height of 600, a clip from y 100 to 250 is stored as top 350
  // and bottom 500.
  float clip[4] = {c.x, height - c.yMax(), c.xMax(), height - c.y};
  if (!list.commands.empty()) {
    UiDrawCommand& last = list.commands.back();
    // Reuse also needs the last command's indices to end exactly where the list ends, because a
    // command can only describe one unbroken run.
    if (last.texture == texture && last.clip[0] == clip[0] && last.clip[1] == clip[1] && last.clip[2] == clip[2] &&
        last.clip[3] == clip[3] && last.firstIndex + last.indexCount == list.indices.size())
      return last;
  }
  UiDrawCommand cmd;
  cmd.texture = texture;
  std::copy(clip, clip + 4, cmd.clip);
  cmd.firstIndex = static_cast<uint32_t>(list.indices.size());
  list.commands.push_back(cmd);
  return list.commands.back();
}

void UiPainter::Quad(const Vector2 p[4], const Vector2 uv[4], const Texture* texture, const Color& color) {
  if (color.a <= 0) return;
  QuadPacked(p, uv, texture, PackColor(color));
}

void UiPainter::QuadPacked(const Vector2 p[4], const Vector2 uv[4], const Texture* texture, uint32_t col) {
  // Tested again here because Text skips Quad, and because a tiny alpha such as 0.001 passes Quad
  // but packs to 0.
  if ((col >> 24) == 0) return;
  // A degenerate node draws nothing: NaN or infinity anywhere makes the sum non-finite.
  if (!std::isfinite(p[0].x + p[0].y + p[1].x + p[1].y + p[2].x + p[2].y + p[3].x + p[3].y)) return;
  const Rect& c = clips.back();
  // Leaving before CommandFor keeps empty commands out of the list.
  if (c.width <= 0 || c.height <= 0) return;
  UiDrawCommand& cmd = CommandFor(texture);
  const size_t vb = list.vertices.size(), ib = list.indices.size();
  // Indices count from the start of the whole list, so the vertex count must be taken before the
  // resize.
  const uint32_t base = static_cast<uint32_t>(vb);
  list.vertices.resize(vb + 4);
  list.indices.resize(ib + 6);
  UiVertex* v = &list.vertices[vb];
  const float h = static_cast<float>(height);
  for (int i = 0; i < 4; ++i) v[i] = UiVertex{p[i].x, h - p[i].y, uv[i].x, uv[i].y, col};
  uint32_t* idx = &list.indices[ib];
  // Two triangles, 0-1-2 and 0-2-3, share the diagonal from the first corner to the third.
  idx[0] = base;
  idx[1] = base + 1;
  idx[2] = base + 2;
  idx[3] = base;
  idx[4] = base + 2;
  idx[5] = base + 3;
  cmd.indexCount += 6;
}

void UiPainter::SolidQuad(const Vector2 p[4], const Color& color) {
  // Without a usable atlas the quad carries a null texture, and its texture coordinates are then
  // just a fixed middle point.
  const Texture* atlas = fonts && fonts->AtlasTexture() && !fonts->AtlasTexture()->Empty() ? fonts->AtlasTexture().get() : nullptr;
  Vector2 w = atlas ? Vector2{fonts->WhiteU(), fonts->WhiteV()} : Vector2{0.5f, 0.5f};
  // All four corners use the same point, so the whole quad samples a single spot of the atlas.
  const Vector2 uv[4] = {w, w, w, w};
  Quad(p, uv, atlas, color);
}

void UiPainter::FillRect(const Rect& r, const Color& color) {
  const Vector2 p[4] = {{r.x, r.y}, {r.xMax(), r.y}, {r.xMax(), r.yMax()}, {r.x, r.yMax()}};
  SolidQuad(p, color);
}

void UiPainter::Outline(const Rect& r, float t, const Color& color) {
  FillRect({r.x, r.y, r.width, t}, color);
  FillRect({r.x, r.yMax() - t, r.width, t}, color);
  // The side strips stop short of the top and bottom ones, so a translucent colour is not blended
  // twice at the corners. A height of 100 with t = 2 leaves sides 96 high.
  FillRect({r.x, r.y + t, t, r.height - 2 * t}, color);
  FillRect({r.xMax() - t, r.y + t, t, r.height - 2 * t}, color);
}

void UiPainter::FillCircle(Vector2 c, float radius, const Color& color, int segments) {
  for (int i = 0; i < segments; ++i) {
    float a0 = 6.2831853f * i / segments, a1 = 6.2831853f * (i + 1) / segments;
    Vector2 p1{c.x + std::cos(a0) * radius, c.y + std::sin(a0) * radius};
    Vector2 p2{c.x + std::cos(a1) * radius, c.y + std::sin(a1) * radius};
    const Vector2 q[4] = {c, p1, p2, c};  // a degenerate quad is a triangle
    SolidQuad(q, color);
  }
}

void UiPainter::Ring(Vector2 c, float radius, float t, const Color& color, int segments) {
  // A thickness beyond the radius gives an inner radius of 0, and the ring becomes a full disc.
  float inner = std::max(0.0f, radius - t);
  for (int i = 0; i < segments; ++i) {
    float a0 = 6.2831853f * i / segments, a1 = 6.2831853f * (i + 1) / segments;
    Vector2 o0{c.x + std::cos(a0) * radius, c.y + std::sin(a0) * radius};
    Vector2 o1{c.x + std::cos(a1) * radius, c.y + std::sin(a1) * radius};
    Vector2 i0{c.x + std::cos(a0) * inner, c.y + std::sin(a0) * inner};
    Vector2 i1{c.x + std::cos(a1) * inner, c.y + std::sin(a1) * inner};
    const Vector2 q[4] = {i0, o0, o1, i1};
    SolidQuad(q, color);
  }
}

void UiPainter::Text(const TextLayoutResult& layout, const Affine2& m, const float* lineOffsets) {
  if (!fonts || !fonts->AtlasTexture()) return;
  const Texture* atlas = fonts->AtlasTexture().get();
  // No ordinary colour has negative parts, so the first glyph packs its own colour; after that,
  // packing happens only when the colour changes.
  Color lastColor{-1, -1, -1, -1};
  uint32_t packed = 0;
  for (size_t l = 0; l < layout.lines.size(); ++l) {
    const TextLine& line = layout.lines[l];
    // A non-null lineOffsets must hold one entry for each line of the layout.
    float dx = lineOffsets ? lineOffsets[l] : 0;
    for (size_t k = line.first; k < line.first + line.count; ++k) {
      const LaidGlyph& g = layout.glyphs[k];
      if (!g.glyph) continue;
      const ImFontGlyph& fg = *g.glyph;
      // With baselineTop 10, Y0 2, Y1 12 and scale 1, y0 is -12 and y1 is -22, so an italic glyph
      // leans by 2.
      float x0 = dx + g.x + fg.X0 * g.scale, x1 = dx + g.x + fg.X1 * g.scale;
      float y0 = -(g.baselineTop + fg.Y0 * g.scale), y1 = -(g.baselineTop + fg.Y1 * g.scale);  // y up: below the top
      // Italic: the glyph's top leans right by a fifth of its height (a slanted upright face).
      float lean = g.italic ? (y0 - y1) * 0.2f : 0.0f;
      Vector2 p[4] = {m.Apply({x0, y1}), m.Apply({x1, y1}), m.Apply({x1 + lean, y0}), m.Apply({x0 + lean, y0})};
      if (m.b == 0 && m.c == 0) {
        // Upright text lands on whole pixels: the atlas raster is then copied, not resampled.
        Vector2 snap{RoundFast(p[3].x) - p[3].x, RoundFast(p[3].y) - p[3].y};
        // One shift, taken from the upper-left corner, moves all four corners, so the glyph keeps
        // its size and shape.
        for (Vector2& q : p) q = q + snap;
      }
      // Atlas rows are stored top first, so its own v (0 at the top) is used as is.
      const Vector2 uv[4] = {{fg.U0, fg.V1}, {fg.U1, fg.V1}, {fg.U1, fg.V0}, {fg.U0, fg.V0}};
      if (!(g.color == lastColor)) {
        lastColor = g.color;
        packed = PackColor(g.color);
      }
      QuadPacked(p, uv, atlas, packed);
      if (g.bold) {  // a second pass a little to the right thickens the strokes
        Vector2 q[4];
        // The offset is 0.6 layout units turned into pixels by m.a. It is added after the snap, so
        // the second copy may lie between pixels.
        for (int i = 0; i < 4; ++i) q[i] = p[i] + Vector2{m.a * 0.6f, 0};
        QuadPacked(q, uv, atlas, packed);
      }
    }
  }
}

void UiPainter::AppendRaw(const UiDrawList& other) {
  // Both bases are read before anything is appended. With 100 vertices already present, index 2 of
  // the other list becomes 102.
  uint32_t vbase = static_cast<uint32_t>(list.vertices.size());
  uint32_t ibase = static_cast<uint32_t>(list.indices.size());
  list.vertices.insert(list.vertices.end(), other.vertices.begin(), other.vertices.end());
  for (uint32_t i : other.indices) list.indices.push_back(i + vbase);
  // Each command is copied, so the other list stays unchanged; it keeps its own clip and texture,
  // and only its start moves.
  for (UiDrawCommand c : other.commands) {
    c.firstIndex += ibase;
    list.commands.push_back(c);
  }
}

}  // namespace vk
