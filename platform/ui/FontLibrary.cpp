#include "platform/ui/FontLibrary.h"

#include <imgui.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/log/Log.h"

namespace vk {

namespace {
const ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x205E, 0x20AC, 0x20AC, 0};
// A font file larger than this is not an interface font (and would stall the loader).
constexpr size_t kMaxFontBytes = 32u << 20;
}  // namespace

FontLibrary::FontLibrary() : atlas(std::make_unique<ImFontAtlas>()), texture(std::make_shared<Texture>()) {}
FontLibrary::~FontLibrary() = default;

FontLibrary& FontLibrary::Shared() {
  static FontLibrary* library = new FontLibrary();  // lives for the process, like the GL context's textures
  return *library;
}

bool FontLibrary::LoadFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open font \"" + path + "\"";
    return false;
  }
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A TrueType or OpenType file starts with 0x00010000, "true" or "OTTO".
  bool magic = data.size() >= 12 && (std::memcmp(data.data(), "\0\1\0\0", 4) == 0 ||
                                     std::memcmp(data.data(), "true", 4) == 0 || std::memcmp(data.data(), "OTTO", 4) == 0);
  if (!magic || data.size() > kMaxFontBytes) {
    if (error) *error = "\"" + path + "\" is not a TrueType font";
    return false;
  }
  ttf = std::move(data);
  for (int s : sizes) pending.insert(s);
  sizes.clear();
  fonts.clear();
  if (pending.empty()) pending.insert(14);
  Rebuild();
  return true;
}

int FontLibrary::Quantize(float pixelSize) {
  if (!std::isfinite(pixelSize)) return 14;
  int s = static_cast<int>(std::lround(pixelSize));
  return s < kMinSize ? kMinSize : (s > kMaxSize ? kMaxSize : s);
}

void FontLibrary::Request(float pixelSize) {
  int s = Quantize(pixelSize);
  if (!sizes.count(s)) pending.insert(s);
}

ImFont* FontLibrary::Get(float pixelSize, float* rasterSize) {
  int s = Quantize(pixelSize);
  auto exact = fonts.find(s);
  if (exact == fonts.end()) {
    if (Loaded()) pending.insert(s);
    if (fonts.empty()) return nullptr;
    // Nearest size there is.
    auto it = fonts.lower_bound(s);
    if (it == fonts.end()) it = std::prev(it);
    else if (it != fonts.begin() && s - std::prev(it)->first < it->first - s) it = std::prev(it);
    exact = it;
  }
  if (rasterSize) *rasterSize = static_cast<float>(exact->first);
  return exact->second;
}

std::vector<int> FontLibrary::Sizes() const { return {sizes.begin(), sizes.end()}; }

bool FontLibrary::Rebuild() {
  // An immediate-mode frame in progress holds the atlas: the sizes wait for the next frame.
  if (pending.empty() || !Loaded() || atlas->Locked) return false;
  for (int s : pending) sizes.insert(s);
  pending.clear();
  ++generation;
  atlas->Clear();
  fonts.clear();
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;  // the bytes stay ours, shared by every size
  config.OversampleH = 1;  // drawn 1:1 at its own size: one texel per pixel
  config.OversampleV = 1;
  config.PixelSnapH = true;
  for (int s : sizes) {
    std::snprintf(config.Name, sizeof config.Name, "DejaVu Sans %dpx", s);
    ImFont* f = atlas->AddFontFromMemoryTTF(ttf.data(), static_cast<int>(ttf.size()), static_cast<float>(s), &config,
                                           kGlyphRanges);
    if (f) fonts[s] = f;
  }
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  if (!atlas->Build()) {
    Log::Error("The interface font atlas could not be built");
    fonts.clear();
    return true;
  }
  atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
  // Rows are kept top row first, so the atlas's own texture coordinates (v = 0 at the top) address
  // them directly.
  Texture t(w, h, Color{0, 0, 0, 0});
  std::memcpy(t.MutablePixels().data(), pixels, static_cast<size_t>(w) * h * 4);
  // Same texture object (drawers hold it), with a version past every earlier one so the GPU copy
  // is replaced.
  uint64_t before = texture->Version();
  *texture = std::move(t);
  while (texture->Version() <= before) texture->SetFilterMode(Texture::Filter::Bilinear);
  atlas->SetTexID(static_cast<ImTextureID>(texture.get()));
  whiteU = atlas->TexUvWhitePixel.x;
  whiteV = atlas->TexUvWhitePixel.y;
  return true;
}

}  // namespace vk
