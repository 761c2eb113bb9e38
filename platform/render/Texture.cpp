/*
 * Decodes images into RGBA8 pixels, writes them back as PNG, and reads or samples single texels.
 * Both loaders check the header's size before decoding, then pass the decoded buffer to FromStb,
 * which flips it into bottom-up rows. SavePng undoes that flip on a copy. Writes through SetPixel
 * or MutablePixels raise the version, by which a changed texture is recognised.
 */
#include "platform/render/Texture.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/math/Scalar.h"

namespace vk {

namespace {

// Clamps, then rounds to nearest, so 0.5 (127.5) becomes 128 and a byte read by GetPixel converts
// back to itself.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(math::Clamp01(v) * 255.0f)); }

// Takes over the stb buffer and frees it on each path where it is not null. Null data means
// decoding failed, and stb's reason is passed on.
std::shared_ptr<Texture> FromStb(unsigned char* data, int w, int h, std::string* error) {
  if (!data) {
    if (error) *error = std::string("image could not be decoded: ") + stbi_failure_reason();
    return nullptr;
  }
  if (w <= 0 || h <= 0 || w > Texture::kMaxSide || h > Texture::kMaxSide) {
    stbi_image_free(data);
    if (error) *error = "image size " + std::to_string(w) + "x" + std::to_string(h) + " is out of range";
    return nullptr;
  }
  auto tex = std::make_shared<Texture>(w, h);
  std::vector<uint8_t>& px = tex->MutablePixels();
  size_t row = static_cast<size_t>(w) * 4;
  // With h = 3, source row 0 lands in row 2, row 1 stays and row 2 lands in row 0.
  for (int y = 0; y < h; ++y) std::memcpy(&px[static_cast<size_t>(h - 1 - y) * row], data + y * row, row);
  stbi_image_free(data);
  return tex;
}

bool SizeAcceptable(int w, int h, int comp) {
  return comp > 0 && w > 0 && h > 0 && w <= Texture::kMaxSide && h <= Texture::kMaxSide;
}

}  // namespace

// Negative sides become 0, which leaves an Empty() texture without pixels.
Texture::Texture(int w, int h, Color fill) : width(std::max(0, w)), height(std::max(0, h)) {
  pixels.resize(static_cast<size_t>(width) * height * 4);
  uint8_t c[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
  for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], c, 4);
}

std::shared_ptr<Texture> Texture::LoadFile(const std::string& path, std::string* error) {
  int w = 0, h = 0, comp = 0;
  // Check the header first so a hostile file cannot make the decoder allocate a huge image.
  if (!stbi_info(path.c_str(), &w, &h, &comp)) {
    if (error) *error = "\"" + path + "\" is not a readable image: " + stbi_failure_reason();
    return nullptr;
  }
  if (!SizeAcceptable(w, h, comp)) {
    if (error) *error = "\"" + path + "\": image size is out of range";
    return nullptr;
  }
  // The final 4 makes stb expand the image to RGBA whatever the file holds, which the row size in
  // FromStb relies on.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &comp, 4);
  auto tex = FromStb(data, w, h, error);
  // FromStb knows no path, so its reason gets the file name in front here.
  if (!tex && error) *error = "\"" + path + "\": " + *error;
  return tex;
}

std::shared_ptr<Texture> Texture::LoadMemory(const void* data, size_t size, std::string* error) {
  // The 1 GiB cap also keeps size within the int that stb takes as a length.
  if (!data || size == 0 || size > (1u << 30)) {
    if (error) *error = "image buffer is empty or too large";
    return nullptr;
  }
  int w = 0, h = 0, comp = 0;
  auto* bytes = static_cast<const stbi_uc*>(data);
  if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &comp)) {
    if (error) *error = std::string("not a readable image: ") + stbi_failure_reason();
    return nullptr;
  }
  if (!SizeAcceptable(w, h, comp)) {
    if (error) *error = "image size is out of range";
    return nullptr;
  }
  return FromStb(stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &comp, 4), w, h, error);
}

bool Texture::SavePng(const std::string& path, std::string* error) const {
  if (Empty()) {
    if (error) *error = "texture is empty";
    return false;
  }
  size_t row = static_cast<size_t>(width) * 4;
  // Flipped in a copy, since the method is const and stb writes the top row first.
  std::vector<uint8_t> flipped(pixels.size());
  for (int y = 0; y < height; ++y)
    std::memcpy(&flipped[static_cast<size_t>(height - 1 - y) * row], &pixels[static_cast<size_t>(y) * row], row);
  if (!stbi_write_png(path.c_str(), width, height, 4, flipped.data(), static_cast<int>(row))) {
    if (error) *error = "could not write \"" + path + "\"";
    return false;
  }
  return true;
}

Color Texture::GetPixel(int x, int y) const {
  if (Empty()) return Color::Clear();
  x = math::Clamp(x, 0, width - 1);
  y = math::Clamp(y, 0, height - 1);
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::SetPixel(int x, int y, Color c) {
  // Returns before the version is raised, so an ignored write does not count as a change.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
  ++version;
}

Color Texture::GetPixelBilinear(float u, float v) const {
  if (Empty()) return Color::Clear();
  // Clamping cannot be relied on for NaN, and converting NaN to int below would be undefined.
  if (!std::isfinite(u)) u = 0;
  if (!std::isfinite(v)) v = 0;
  // Subtracting 0.5 puts texel centres on whole numbers: width 4 and u = 0.5 give 1.5, an even mix
  // of texels 1 and 2. At u = 0 the result is -0.5, and GetPixel clamps both neighbours to texel
  // 0.
  float fx = math::Clamp01(u) * width - 0.5f;
  float fy = math::Clamp01(v) * height - 0.5f;
  int x0 = static_cast<int>(std::floor(fx));
  int y0 = static_cast<int>(std::floor(fy));
  float tx = fx - x0, ty = fy - y0;
  Color a = Color::LerpUnclamped(GetPixel(x0, y0), GetPixel(x0 + 1, y0), tx);
  Color b = Color::LerpUnclamped(GetPixel(x0, y0 + 1), GetPixel(x0 + 1, y0 + 1), tx);
  return Color::LerpUnclamped(a, b, ty);
}

}  // namespace vk
