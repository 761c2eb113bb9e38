#pragma once
// A label: text in the interface font at `fontSize` canvas units, aligned in the rectangle, wrapped
// at its width (or overflowing it), lines below the rectangle cut off (or overflowing it). With
// `richText` the markup of RichText.h styles it; text from players must be escaped first.
#include <string>

#include "platform/ui/Graphic.h"
#include "platform/ui/GuiSkin.h"
#include "platform/ui/TextLayout.h"

namespace vk {

enum class HorizontalWrapMode : int { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode : int { Truncate = 0, Overflow = 1 };

class Text : public Graphic {
  VK_COMPONENT(Text, Graphic)
 public:
  std::string text;
  std::string font;  // "" = the interface font (the only one today)
  float fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  bool richText = true;
  float lineSpacing = 1;

  Text() { raycastTarget = false; }

  // Lays the text out for a rectangle `width` units wide at `pixelsPerUnit`.
  TextLayoutResult Layout(FontLibrary& fonts, float width, float pixelsPerUnit) const;
  // Size the text needs without wrapping (units).
  float PreferredWidth(FontLibrary& fonts) const;
  float PreferredHeight(FontLibrary& fonts, float width) const;
  // Left edge offset of each line for the alignment, and the top offset of the block.
  void AlignLines(const TextLayoutResult& layout, const Rect& rect, std::vector<float>& lineOffsets, float& top) const;

  void Populate(UiDrawContext& ctx) override;

  static void Reflect(TypeBuilder<Text>& t) {
    t.Field("text", &Text::text)
        .Field("font", &Text::font)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("horizontalOverflow", &Text::horizontalOverflow)
        .Field("verticalOverflow", &Text::verticalOverflow)
        .Field("richText", &Text::richText)
        .Field("lineSpacing", &Text::lineSpacing)
        .Method("SetText", &Text::SetTextFromBinding);
  }
  void SetTextFromBinding(std::string value) { text = std::move(value); }

 private:
  // The last layout drawn, reused while nothing it depends on changed (most labels are static).
  struct CacheKey {
    std::string text;
    float fontSize = 0, width = 0, pixelsPerUnit = 0, lineSpacing = 0;
    Color color;
    int wrap = -1;
    bool rich = false;
    uint64_t generation = 0;
    bool operator==(const CacheKey&) const = default;
  };
  CacheKey cacheKey;
  TextLayoutResult cached;
  std::vector<float> lineOffsets;  // scratch, kept to spare an allocation per label and frame
};

}  // namespace vk
