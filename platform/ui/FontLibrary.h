#pragma once
// The interface font, rasterised into one atlas texture at each pixel size in use. Text is drawn at
// its final pixel size (font size x canvas scale), so it is crisp at 1x, 2x and 3x screen scales
// instead of a magnified small raster.
//
// A size that is not in the atlas yet is queued; Rebuild() (called by the interface system before
// any geometry of a frame is made) rasterises the queued sizes. Until then Get() answers the nearest
// size there is, and the caller scales it. Font pointers are valid until the next Rebuild().
//
// Glyphs: Basic Latin, Latin-1, Latin Extended-A, general punctuation and the euro sign.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/render/Texture.h"

struct ImFont;
struct ImFontAtlas;

namespace vk {

class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // Reads a TrueType file. False with the reason when it is missing or not a font.
  bool LoadFile(const std::string& path, std::string* error);
  bool Loaded() const { return !ttf.empty(); }

  // Sizes are whole pixels from kMinSize to kMaxSize.
  static constexpr int kMinSize = 6;
  static constexpr int kMaxSize = 160;
  static int Quantize(float pixelSize);

  // The font at this pixel size, or (queued) the nearest size in the atlas; null when nothing is
  // loaded. `rasterSize` receives the size of the returned font.
  ImFont* Get(float pixelSize, float* rasterSize = nullptr);
  void Request(float pixelSize);
  // Rasterises queued sizes. True when the atlas changed (old font pointers are then invalid).
  bool Rebuild();
  bool HasPending() const { return !pending.empty(); }
  // Changes whenever glyphs move (each rebuild): laid-out text keyed by it stays valid until then.
  uint64_t Generation() const { return generation; }
  std::vector<int> Sizes() const;

  ImFontAtlas& Atlas() { return *atlas; }
  // RGBA atlas (white, coverage in alpha); its top-left texel is opaque white for solid fills.
  const TexturePtr& AtlasTexture() const { return texture; }
  // Texture coordinate of an opaque white texel (for untextured shapes drawn with the atlas bound).
  float WhiteU() const { return whiteU; }
  float WhiteV() const { return whiteV; }

  // The process-wide library the interface system and the immediate-mode calls share.
  static FontLibrary& Shared();

 private:
  std::vector<unsigned char> ttf;
  std::unique_ptr<ImFontAtlas> atlas;
  std::map<int, ImFont*> fonts;
  std::set<int> sizes;    // built
  std::set<int> pending;  // asked for
  TexturePtr texture;
  float whiteU = 0, whiteV = 0;
  uint64_t generation = 1;
};

}  // namespace vk
