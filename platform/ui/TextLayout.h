#pragma once
// Lays styled runs out in lines: word wrapping at spaces (a word longer than the line breaks between
// characters), hard breaks at '\n', per-run colour and size. Units are those of the caller (the
// label's units); `unitsToPixels` says how many screen pixels one unit covers, so glyphs come from
// the atlas at their final pixel size.
#include <cstdint>
#include <vector>

#include "platform/ui/Rect.h"
#include "platform/ui/RichText.h"

struct ImFontGlyph;

namespace vk {

class FontLibrary;

struct LaidGlyph {
  const ImFontGlyph* glyph = nullptr;  // null for glyphs with nothing to draw
  float x = 0;         // pen position from the line's left edge
  float baselineTop = 0;  // top of the glyph box's line from the text's top
  float scale = 1;     // atlas pixels -> units
  Color color;
  bool bold = false;
  bool italic = false;
};

struct TextLine {
  size_t first = 0, count = 0;  // glyph range
  float width = 0;
  float top = 0;     // from the text's top, units
  float height = 0;  // tallest size on the line x line spacing
};

struct TextLayoutResult {
  std::vector<LaidGlyph> glyphs;
  std::vector<TextLine> lines;
  float width = 0;   // widest line
  float height = 0;  // all lines
};

struct TextLayoutSettings {
  float size = 14;           // units
  float unitsToPixels = 1;
  float maxWidth = 0;        // <= 0: no wrapping
  bool wrap = true;
  float lineSpacing = 1;
};

TextLayoutResult LayoutText(FontLibrary& fonts, const std::vector<TextRun>& runs, const TextLayoutSettings& settings);

// Decodes one UTF-8 code point at text[i] and advances i; malformed bytes read as U+FFFD.
uint32_t NextCodepoint(const std::string& text, size_t& i);

}  // namespace vk
