/*
 * Decodes UTF-8 runs into measured items and breaks them into positioned lines. LayoutText first
 * gives every code point an advance in units, then walks the items with a running width and emits
 * a line at each hard break or overflow. emitLine appends glyphs and advances the shared top, so
 * lines must be emitted in order.
 */
#include "platform/ui/TextLayout.h"

#include <imgui.h>

#include <algorithm>

#include "platform/ui/FontLibrary.h"

namespace vk {

// Requires i to be within s. Malformed input consumes a single byte, so a valid character after it
// survives: C3 41 reads as U+FFFD and then 'A'.
uint32_t NextCodepoint(const std::string& s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the lead byte's payload bits: 5, 4 or 3 for one, two or three continuation bytes. C3 A9
  // gives 3, then (3 << 6) | 0x29 = 0xE9.
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char n = byte(i + k);
    if ((n & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (n & 0x3F);
  }
  i += extra + 1;
  return cp;
}

TextLayoutResult LayoutText(FontLibrary& fonts, const std::vector<TextRun>& runs, const TextLayoutSettings& st) {
  TextLayoutResult out;
  struct Item {
    uint32_t cp;
    const ImFontGlyph* glyph;
    float advance, size, scale;
    Color color;
    bool bold;
    bool italic;
  };
  std::vector<Item> items;
  float px = st.unitsToPixels > 0 ? st.unitsToPixels : 1;
  for (const TextRun& r : runs) {
    float size = r.size > 0 ? r.size : st.size;
    float raster = 0;
    ImFont* font = fonts.Get(size * px, &raster);
    // Converts atlas pixels back to units: size 14 at 2 pixels per unit requests 28, and a raster
    // size of 28 gives a scale of 0.5.
    float scale = font && raster > 0 ? size / raster : 1;
    for (size_t i = 0; i < r.text.size();) {
      uint32_t cp = NextCodepoint(r.text, i);
      Item it{cp, nullptr, 0, size, scale, r.color, r.bold, r.italic};
      if (font && cp != '\n') {
        // ImWchar is 16 bits wide by default, so code points above 0xFFFF are looked up as the
        // replacement character.
        const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(cp <= 0xFFFF ? cp : 0xFFFD));
        if (g) {
          // An invisible glyph such as a space keeps its advance but has nothing to draw.
          it.glyph = g->Visible ? g : nullptr;
          // Bold is drawn with a second pass, so it gets one extra screen pixel, expressed in
          // units.
          it.advance = g->AdvanceX * scale + (r.bold ? 1.0f / px : 0.0f);
        }
      } else if (!font && cp != '\n') {
        it.advance = size * 0.5f;  // no font loaded: keep metrics plausible for layout tests of geometry
      }
      items.push_back(it);
    }
  }
  bool wrap = st.wrap && st.maxWidth > 0;
  size_t start = 0;
  float top = 0;
  auto emitLine = [&](size_t from, size_t to) {  // [from, to)
    TextLine line;
    line.first = out.glyphs.size();
    line.top = top;
    float tallest = 0;
    for (size_t k = from; k < to; ++k)
      if (items[k].cp != '\n') tallest = std::max(tallest, items[k].size);
    // A line without characters, such as the blank one in "a\n\nb", takes the label's own size as
    // its height.
    if (tallest == 0) tallest = st.size;
    // Trailing spaces of a wrapped line take no width.
    size_t visibleEnd = to;
    while (visibleEnd > from && (items[visibleEnd - 1].cp == ' ' || items[visibleEnd - 1].cp == '\n')) --visibleEnd;
    float x = 0;
    for (size_t k = from; k < to; ++k) {
      const Item& it = items[k];
      if (it.cp == '\n') continue;
      LaidGlyph g;
      g.glyph = it.glyph;
      g.x = x;
      g.scale = it.scale;
      g.color = it.color;
      g.bold = it.bold;
      g.italic = it.italic;
      // Smaller runs share the line's baseline (the font's ascent is about four fifths of its size).
      g.baselineTop = top + (tallest - it.size) * 0.8f;
      out.glyphs.push_back(g);
      x += it.advance;
      // Trailing spaces are still emitted as glyphs, but the width stops at the last visible item;
      // a line of spaces alone keeps width 0.
      if (k + 1 == visibleEnd) line.width = x;
    }
    line.height = tallest * st.lineSpacing;
    line.count = out.glyphs.size() - line.first;
    out.width = std::max(out.width, line.width);
    top += line.height;
    out.lines.push_back(line);
  };
  size_t i = 0;
  float lineWidth = 0;
  size_t lastSpace = SIZE_MAX;
  while (i < items.size()) {
    const Item& it = items[i];
    if (it.cp == '\n') {
      emitLine(start, i + 1);
      start = i + 1;
      lineWidth = 0;
      lastSpace = SIZE_MAX;
      ++i;
      continue;
    }
    // Requiring i > start puts at least one item on each line, so a glyph wider than maxWidth
    // cannot stall the loop. With advances of 10 and maxWidth 50, "abc def" overflows at 'e',
    // breaks after the space, and resumes from 'd'.
    if (wrap && lineWidth + it.advance > st.maxWidth + 1e-3f && i > start && it.cp != ' ') {
      size_t breakAt = lastSpace != SIZE_MAX ? lastSpace + 1 : i;
      emitLine(start, breakAt);
      start = breakAt;
      // Leading spaces of the new line are dropped.
      while (start < items.size() && items[start].cp == ' ') ++start;
      i = start;
      lineWidth = 0;
      lastSpace = SIZE_MAX;
      continue;
    }
    if (it.cp == ' ') lastSpace = i;
    lineWidth += it.advance;
    ++i;
  }
  // Empty text still gets one line, and a trailing '\n' adds an empty last one, so "a\n" has two.
  if (start < items.size() || out.lines.empty() || (!items.empty() && items.back().cp == '\n')) emitLine(start, items.size());
  out.height = top;
  return out;
}

}  // namespace vk
