/*
 * Turns label markup into runs of uniformly styled text, and wraps foreign text so that the same
 * parser shows it literally. ParseRichText scans once from left to right, collecting characters in
 * a pending buffer and open styles in a stack; each style change first flushes the buffer as a
 * run. Colour values go through ParseRichColor, which accepts hex digits or a name from a fixed
 * table. EscapeRichText relies on how the parser treats noparse spans and a lone '<', so the two
 * must change together.
 */
#include "platform/ui/RichText.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vk {

namespace {

// Names are stored in lower case because EqualsLower folds only its first argument. The colour is
// packed with red in the highest byte and alpha in the lowest.
struct NamedColor {
  const char* name;
  uint32_t rgba;
};
constexpr NamedColor kNamed[] = {
    {"aqua", 0x00FFFFFF},   {"black", 0x000000FF},   {"blue", 0x0000FFFF},    {"brown", 0xA52A2AFF},
    {"cyan", 0x00FFFFFF},   {"darkblue", 0x0000A0FF}, {"fuchsia", 0xFF00FFFF}, {"green", 0x008000FF},
    {"grey", 0x808080FF},   {"gray", 0x808080FF},    {"lightblue", 0xADD8E6FF}, {"lime", 0x00FF00FF},
    {"magenta", 0xFF00FFFF}, {"maroon", 0x800000FF}, {"navy", 0x000080FF},    {"olive", 0x808000FF},
    {"orange", 0xFFA500FF}, {"purple", 0x800080FF},  {"red", 0xFF0000FF},     {"silver", 0xC0C0C0FF},
    {"teal", 0x008080FF},   {"white", 0xFFFFFFFF},   {"yellow", 0xFFFF00FF},
};

// Unpacks 0xRRGGBBAA into floats from 0 to 1: 0xFFA500FF gives 1, 165/255 (about 0.647), 0 and 1.
Color FromRgba(uint32_t v) {
  return Color{((v >> 24) & 0xFF) / 255.0f, ((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f};
}

// Strips one pair of quotes, and only when both ends carry the same character; a lone or
// mismatched quote stays and makes the value fail later.
std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

// Only a is lowered, so b must already be in lower case or the comparison fails.
bool EqualsLower(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

enum class Kind { Color, Size, Bold, Italic };

}  // namespace

// Leaves out untouched when it returns false.
bool ParseRichColor(std::string_view value, Color& out) {
  value = Unquote(value);
  if (value.empty()) return false;
  if (value[0] == '#') {
    std::string_view hex = value.substr(1);
    if (hex.size() != 6 && hex.size() != 8 && hex.size() != 3 && hex.size() != 4) return false;
    for (char c : hex)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    std::string h(hex);
    // "F0C" becomes "FF00CC" here and then gains "FF" as opaque alpha, giving 0xFF00CCFF.
    if (h.size() <= 4) {  // #RGB / #RGBA: each digit doubled
      std::string longer;
      for (char c : h) longer += std::string(2, c);
      h = longer;
    }
    if (h.size() == 6) h += "FF";
    out = FromRgba(static_cast<uint32_t>(std::strtoul(h.c_str(), nullptr, 16)));
    return true;
  }
  for (const NamedColor& n : kNamed)
    if (EqualsLower(value, n.name)) {
      out = FromRgba(n.rgba);
      return true;
    }
  return false;
}

std::vector<TextRun> ParseRichText(std::string_view text, Color baseColor, bool rich) {
  std::vector<TextRun> runs;
  struct Style {
    Kind kind;
    Color color;
    float size;
  };
  std::vector<Style> stack;
  // Replays the stack from the outermost style inwards, so the innermost colour and size win, and
  // removing one brings the enclosing value back.
  auto current = [&] {
    TextRun r;
    r.color = baseColor;
    for (const Style& s : stack) {
      if (s.kind == Kind::Color) r.color = s.color;
      else if (s.kind == Kind::Size) r.size = s.size;
      else if (s.kind == Kind::Bold) r.bold = true;
      else r.italic = true;
    }
    return r;
  };
  std::string pending;
  // Must run before the stack changes, because the pending text takes its style from the stack as
  // it stands. Neighbours of equal style are merged: "a<b></b>c" ends as the single run "ac".
  auto flush = [&] {
    if (pending.empty()) return;
    TextRun r = current();
    r.text = std::move(pending);
    pending.clear();
    if (!runs.empty() && runs.back().color == r.color && runs.back().size == r.size && runs.back().bold == r.bold &&
        runs.back().italic == r.italic)
      runs.back().text += r.text;
    else
      runs.push_back(std::move(r));
  };
  // Empty text yields no run at all, since flush ignores an empty buffer.
  if (!rich) {
    pending = std::string(text);
    flush();
    return runs;
  }
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      pending += text[i++];
      continue;
    }
    size_t close = text.find('>', i + 1);
    // Without any further '>' no tag can follow, so the rest is literal.
    if (close == std::string_view::npos) {
      pending += text.substr(i);
      break;
    }
    std::string_view tag = text.substr(i + 1, close - i - 1);
    bool handled = false;
    if (EqualsLower(tag, "noparse")) {
      // Everything up to the matching close tag is literal.
      size_t end = std::string_view::npos;
      for (size_t j = close + 1; j + 10 <= text.size(); ++j)
        if (text[j] == '<' && EqualsLower(text.substr(j, 10), "</noparse>")) {
          end = j;
          break;
        }
      // An unclosed noparse keeps the whole remainder literal; the opening tag itself is not
      // shown.
      if (end == std::string_view::npos) {
        pending += text.substr(close + 1);
        break;
      }
      pending += text.substr(close + 1, end - close - 1);
      // 10 is the length of "</noparse>".
      i = end + 10;
      continue;
    }
    if (!tag.empty() && tag[0] == '/') {
      std::string_view name = tag.substr(1);
      Kind k{};
      bool known = true;
      if (EqualsLower(name, "color")) k = Kind::Color;
      else if (EqualsLower(name, "size")) k = Kind::Size;
      else if (EqualsLower(name, "b")) k = Kind::Bold;
      else if (EqualsLower(name, "i")) k = Kind::Italic;
      else known = false;
      // Searches from the innermost style outwards and removes just that entry, so tags may close
      // out of order: in "<color=red><b>x</color>y" the y stays bold but returns to the base
      // colour.
      if (known)
        for (size_t s = stack.size(); s-- > 0;)
          if (stack[s].kind == k) {
            flush();
            stack.erase(stack.begin() + static_cast<long>(s));
            handled = true;
            break;
          }
    } else if (EqualsLower(tag, "b") || EqualsLower(tag, "i")) {
      flush();
      stack.push_back({EqualsLower(tag, "b") ? Kind::Bold : Kind::Italic, {}, 0});
      handled = true;
    } else {
      size_t eq = tag.find('=');
      if (eq != std::string_view::npos) {
        std::string_view name = tag.substr(0, eq), value = tag.substr(eq + 1);
        Color c;
        if (EqualsLower(name, "color") && ParseRichColor(value, c)) {
          flush();
          stack.push_back({Kind::Color, c, 0});
          handled = true;
        } else if (EqualsLower(name, "size")) {
          std::string v(Unquote(value));
          char* endp = nullptr;
          double n = std::strtod(v.c_str(), &endp);
          // The end pointer must reach the terminator, so "12px" is refused; the size must also be
          // above 0 and at most 500.
          if (!v.empty() && endp && *endp == '\0' && std::isfinite(n) && n > 0 && n <= 500) {
            flush();
            stack.push_back({Kind::Size, {}, static_cast<float>(n)});
            handled = true;
          }
        }
      }
    }
    if (handled) {
      i = close + 1;
    } else {
      // Only the '<' is taken as text and scanning resumes right after it, so a real tag inside
      // the rejected stretch still counts: "<x<b>" shows "<x" and then turns bold.
      pending += '<';
      ++i;
    }
  }
  flush();
  return runs;
}

std::string PlainText(const std::vector<TextRun>& runs) {
  std::string s;
  for (const TextRun& r : runs) s += r.text;
  return s;
}

std::string EscapeRichText(std::string_view text) {
  // A literal "</noparse>" inside would end the span early: split it so its '<' falls outside.
  std::string out = "<noparse>";
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<' && EqualsLower(text.substr(i, 10), "</noparse>")) {
      // The span is closed, a bare '<' is written, and a new span opens for the remaining nine
      // characters, "/noparse>". The parser reads that '<' as the start of the unknown tag
      // "<noparse" and therefore shows it as text.
      out += "</noparse><<noparse>" + std::string(text.substr(i + 1, 9));
      i += 10;
      continue;
    }
    out += text[i++];
  }
  out += "</noparse>";
  return out;
}

}  // namespace vk
