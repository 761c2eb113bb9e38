#pragma once
// A 2-D RGBA8 texture kept readable on the CPU (colour ramps are sampled by game code) and uploaded
// to the GPU by the GL backend when first drawn or after it changed (Version()).
//
// Pixel rows are stored bottom row first, like texture coordinates: (0, 0) is the lower-left texel.
// PNG files (top row first) are flipped on load and save.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/Color.h"

namespace vk {

class Texture {
 public:
  enum class Filter : uint8_t { Bilinear, Point };

  Texture() = default;
  Texture(int width, int height, Color fill = Color::White());

  // Largest side accepted from a file: keeps a hostile PNG from asking for gigabytes.
  static constexpr int kMaxSide = 8192;

  // Reads a PNG (or any format stb_image knows) file / buffer. Null with the reason on failure.
  static std::shared_ptr<Texture> LoadFile(const std::string& path, std::string* error);
  static std::shared_ptr<Texture> LoadMemory(const void* data, size_t size, std::string* error);
  // Writes the texture as an 8-bit RGBA PNG.
  bool SavePng(const std::string& path, std::string* error) const;

  int Width() const { return width; }
  int Height() const { return height; }
  bool Empty() const { return width == 0 || height == 0; }
  Filter FilterMode() const { return filter; }
  void SetFilterMode(Filter f) { filter = f; ++version; }

  Color GetPixel(int x, int y) const;  // coordinates clamped to the edge
  void SetPixel(int x, int y, Color c);  // ignored outside the texture
  // Bilinear sample at texture coordinates (u, v) in 0..1, clamped at the edges; texel centres are at
  // ((i + 0.5) / width, (j + 0.5) / height).
  Color GetPixelBilinear(float u, float v) const;

  // Raw RGBA8 rows, bottom row first.
  const std::vector<uint8_t>& Pixels() const { return pixels; }
  std::vector<uint8_t>& MutablePixels() {
    ++version;
    return pixels;
  }
  // Changes every time the pixels or the filter change.
  uint64_t Version() const { return version; }

 private:
  int width = 0;
  int height = 0;
  Filter filter = Filter::Bilinear;
  uint64_t version = 1;
  std::vector<uint8_t> pixels;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace vk
