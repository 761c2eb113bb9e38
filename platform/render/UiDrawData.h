#pragma once
// Two-dimensional geometry for interfaces, in screen pixels with the origin at the top left (y down),
// which is how interface toolkits lay out. Vertices carry a texture coordinate and a packed colour
// (0xAABBGGRR, so the bytes in memory are R, G, B, A); commands draw index ranges with one texture
// (null = plain white) and a clip rectangle. The layout of UiVertex matches Dear ImGui's ImDrawVert,
// so its lists are copied without conversion.
#include <cstdint>
#include <vector>

namespace vk {

class Texture;

struct UiVertex {
  float x, y;
  float u, v;
  uint32_t color;
};

struct UiDrawCommand {
  const Texture* texture = nullptr;
  float clip[4] = {0, 0, 0, 0};  // x0, y0, x1, y1 in pixels (top-left origin)
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
  // Textures whose alpha holds coverage (font atlases) are sampled like any other; no special case.
};

struct UiDrawList {
  std::vector<UiVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<UiDrawCommand> commands;
  void Clear() {
    vertices.clear();
    indices.clear();
    commands.clear();
  }
  bool Empty() const { return commands.empty(); }
};

// Something that adds interface geometry on top of the 3-D views of a frame (the interface toolkits,
// overlays). The render system asks each in order of `order` after the immediate-mode pass.
class UiOverlay {
 public:
  virtual ~UiOverlay() = default;
  // Appends this frame's geometry; width and height are the target size in pixels.
  virtual void BuildUi(UiDrawList& out, int width, int height) = 0;
};

}  // namespace vk
