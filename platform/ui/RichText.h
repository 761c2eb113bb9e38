#pragma once
// Rich-text markup of interface labels: <color=NAME>, <color=#RRGGBB>, <color=#RRGGBBAA> (the value
// may be quoted with ' or "), <size=N>, <b> (a second pass thickens), <i> (slanted) and their closing tags, and <noparse>...</noparse>
// whose content is shown as written. A tag that is not one of these, or is malformed, is shown as
// text. Closing tags pop the innermost matching style; stray closing tags are shown as text.
//
// Text that came from a player (names, chat) must never restyle a label: pass it through
// EscapeRichText before joining it into markup, and it is shown literally.
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/Color.h"

namespace vk {

struct TextRun {
  std::string text;
  Color color;
  float size = 0;  // pixels in the label's units; 0 = the label's own size
  bool bold = false;
  bool italic = false;
};

// Splits marked-up text into runs of one style. With rich = false the whole text is one run.
std::vector<TextRun> ParseRichText(std::string_view text, Color baseColor, bool rich = true);
// The runs' text joined: what a reader sees.
std::string PlainText(const std::vector<TextRun>& runs);
// Makes text inert inside markup: it is shown exactly as given.
std::string EscapeRichText(std::string_view text);
// "red", "#F0C200", "#F0C200FF", "'#F0C200FF'" ... False when the value names no colour.
bool ParseRichColor(std::string_view value, Color& out);

}  // namespace vk
