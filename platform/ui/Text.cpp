/*
 * Lays out, measures and draws a label. Layout parses the markup and hands the runs to LayoutText;
 * Populate keeps that result until one of its inputs changes, then cuts lines that do not fit,
 * aligns the rest and passes them to the painter. Truncation and alignment work on the finished
 * layout, so changing them needs no new one.
 */
#include "platform/ui/Text.h"

#include "platform/ui/FontLibrary.h"
#include "platform/ui/UiPainter.h"

namespace vk {

TextLayoutResult Text::Layout(FontLibrary& fonts, float width, float pixelsPerUnit) const {
  TextLayoutSettings s;
  s.size = fontSize;
  s.unitsToPixels = pixelsPerUnit;
  s.maxWidth = width;
  s.wrap = horizontalOverflow == HorizontalWrapMode::Wrap;
  s.lineSpacing = lineSpacing;
  return LayoutText(fonts, ParseRichText(text, DrawColor(), richText), s);
}

// Colour has no effect on width, so the plain color is enough here, and wrapping is off.
float Text::PreferredWidth(FontLibrary& fonts) const {
  TextLayoutSettings s;
  s.size = fontSize;
  s.wrap = false;
  return LayoutText(fonts, ParseRichText(text, color, richText), s).width;
}

float Text::PreferredHeight(FontLibrary& fonts, float width) const { return Layout(fonts, width, 1).height; }

void Text::AlignLines(const TextLayoutResult& layout, const Rect& rect, std::vector<float>& offsets, float& top) const {
  // The value is read as row * 3 + column, so 5 means column 2 and row 1: right, middle.
  int a = static_cast<int>(alignment);
  int column = a % 3, row = a / 3;  // 0 left / upper, 1 centre / middle, 2 right / lower
  offsets.resize(layout.lines.size());
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    // A 60 unit line in a 100 unit rectangle leaves 40: centring shifts it by 20, right alignment
    // by 40. An overflowing line has negative slack, so centring spills over both sides.
    float slack = rect.width - layout.lines[i].width;
    offsets[i] = rect.x + (column == 0 ? 0 : column == 1 ? slack * 0.5f : slack);
  }
  float slackY = rect.height - layout.height;
  top = rect.yMax() - (row == 0 ? 0 : row == 1 ? slackY * 0.5f : slackY);
}

void Text::Populate(UiDrawContext& ctx) {
  if (text.empty() || !ctx.fonts) return;
  const CacheKey& k = cacheKey;
  // A fresh key has wrap -1, which matches neither wrap mode, so the first draw lays out.
  // Generation matters because the cached layout holds glyph pointers obtained from the fonts.
  bool same = k.generation == ctx.fonts->Generation() && k.fontSize == fontSize && k.width == ctx.rect.width &&
              k.pixelsPerUnit == ctx.pixelsPerUnit && k.lineSpacing == lineSpacing && k.color == DrawColor() &&
              k.wrap == static_cast<int>(horizontalOverflow) && k.rich == richText && k.text == text;
  if (!same) {
    cached = Layout(*ctx.fonts, ctx.rect.width, ctx.pixelsPerUnit);
    cacheKey = CacheKey{text, fontSize, ctx.rect.width, ctx.pixelsPerUnit, lineSpacing, DrawColor(),
                        static_cast<int>(horizontalOverflow), richText, ctx.fonts->Generation()};
  }
  const TextLayoutResult* layout = &cached;
  TextLayoutResult cut;
  if (verticalOverflow == VerticalWrapMode::Truncate) {
    // Whole lines only: those that end below the rectangle are cut (the first line always shows).
    size_t keep = 0;
    for (const TextLine& l : cached.lines)
      if (keep == 0 || l.top + l.height <= ctx.rect.height + 0.01f) ++keep;
      else break;
    if (keep < cached.lines.size()) {
      // Cut a copy: the rectangle's height is not in the cache key, so cached must keep all lines
      // for a later, taller rectangle.
      cut = cached;
      cut.lines.resize(keep);
      cut.height = keep ? cut.lines.back().top + cut.lines.back().height : 0;
      layout = &cut;
    }
  }
  float top = 0;
  AlignLines(*layout, ctx.rect, lineOffsets, top);
  Affine2 m = ctx.toScreen * Affine2::Translate(0, top);
  ctx.painter->Text(*layout, m, lineOffsets.data());
}

}  // namespace vk
