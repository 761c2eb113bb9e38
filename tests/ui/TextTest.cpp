// Rich-text markup, escaping of player text, line layout and the font library.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdlib>

#include "platform/ui/FontLibrary.h"
#include "platform/ui/RichText.h"
#include "platform/ui/TextLayout.h"

namespace vk {
namespace {

// The library is built on the first call and never deleted, so the tests that call this share one
// instance, including font sizes queued by earlier tests. A failed load is reported in whichever
// test calls first, and the library is still returned. Without VK_SOURCE_DIR the font path is
// relative to the working directory.
FontLibrary& Fonts() {
  static FontLibrary* f = [] {
    auto* lib = new FontLibrary();
    const char* src = std::getenv("VK_SOURCE_DIR");
    std::string error;
    EXPECT_TRUE(lib->LoadFile(std::string(src ? src : ".") + "/content/fonts/DejaVuSans.ttf", &error)) << error;
    return lib;
  }();
  return *f;
}

// Flattens runs into one string so a whole parse can be compared at once. Size appears only when
// above zero and bold only when set; italic is not printed, so these strings cannot reveal it.
std::string Describe(const std::vector<TextRun>& runs) {
  std::string s;
  for (const TextRun& r : runs) {
    // Adding .5f before the cast rounds to the nearest byte, so a channel parsed from 80 prints as
    // 80 even if the float product lands just under 128.
    char c[64];
    std::snprintf(c, sizeof c, "[%02X%02X%02X%02X", int(r.color.r * 255 + .5f), int(r.color.g * 255 + .5f),
                  int(r.color.b * 255 + .5f), int(r.color.a * 255 + .5f));
    s += c;
    if (r.size > 0) s += " s" + std::to_string(int(r.size));
    if (r.bold) s += " b";
    s += "]" + r.text;
  }
  return s;
}

TEST(RichText, TagsColourSizeAndNestAndUnknownMarkupIsShown) {
  const Color white = Color::White();
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"plain", "[FFFFFFFF]plain"},
      {"<color=yellow>Bob : </color>hi", "[FFFF00FF]Bob : [FFFFFFFF]hi"},
      {"<color='#F0C200FF'>gold</color>", "[F0C200FF]gold"},
      {"<color=\"#00ff0080\">half</color>", "[00FF0080]half"},
      {"<color=#F00>red</color>", "[FF0000FF]red"},
      {"<color=red>a<color=blue>b</color>c</color>d", "[FF0000FF]a[0000FFFF]b[FF0000FF]c[FFFFFFFF]d"},
      {"<b>bold</b> <size=20>big</size>", "[FFFFFFFF b]bold[FFFFFFFF] [FFFFFFFF s20]big"},
      {"<color=nonsense>x</color>", "[FFFFFFFF]<color=nonsense>x</color>"},
      {"a < b > c", "[FFFFFFFF]a < b > c"},
      {"</color>stray", "[FFFFFFFF]</color>stray"},
      {"<color=red>unclosed", "[FF0000FF]unclosed"},
      {"<noparse><color=red>x</color></noparse>", "[FFFFFFFF]<color=red>x</color>"},
      {"open <", "[FFFFFFFF]open <"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(ParseRichText(c.in, white)), c.out) << c.in;
  // With the third argument false, tags are not interpreted and the input comes back as one run in
  // the base colour.
  EXPECT_EQ(Describe(ParseRichText("<color=red>x</color>", white, false)), "[FFFFFFFF]<color=red>x</color>");
}

TEST(RichText, EscapedPlayerTextIsShownLiterallyInsideMarkup) {
  const char* hostile[] = {"<color=red>admin</color>", "</noparse><color=red>x", "a</NOPARSE>b<b>", "<", "plain"};
  for (const char* name : hostile) {
    // Escaping has to hold inside an open colour tag, even when the name itself contains a closing
    // noparse tag in either case.
    std::string line = "<color=yellow>" + EscapeRichText(name) + " : </color>hello";
    std::vector<TextRun> runs = ParseRichText(line, Color::White());
    EXPECT_EQ(PlainText(runs), std::string(name) + " : hello") << name;
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().color, (Color{1, 1, 0, 1})) << "the name cannot change the sender's colour: " << name;
    EXPECT_FALSE(runs.front().bold);
  }
}

TEST(TextLayout, WrapsAtSpacesBreaksLongWordsAndHonoursNewlines) {
  FontLibrary& f = Fonts();
  TextLayoutSettings s;
  s.size = 16;
  s.wrap = false;
  auto width = [&](const char* t) { return LayoutText(f, ParseRichText(t, Color::White(), false), s).width; };
  float word = width("word");
  ASSERT_GT(word, 10);
  // The width of a space is taken as the difference between " a" and "a", so no lone space has to
  // be measured.
  EXPECT_NEAR(width("word word"), 2 * word + width(" a") - width("a"), 0.01f);

  s.wrap = true;
  // At one and a half words, a line has room for one word but not two.
  s.maxWidth = word * 1.5f;
  auto lines = [&](const char* t) {
    TextLayoutResult r = LayoutText(f, ParseRichText(t, Color::White(), false), s);
    std::vector<size_t> counts;
    for (auto& l : r.lines) counts.push_back(l.count);
    for (auto& l : r.lines) EXPECT_LE(l.width, s.maxWidth + 0.01f) << t;
    return counts;
  };
  EXPECT_EQ(lines("word word word"), (std::vector<size_t>{5, 5, 4})) << "the space before the break stays on the first line";
  EXPECT_EQ(lines("a\nb"), (std::vector<size_t>{1, 1}));
  // Four words' worth of letters at 1.5 words per line is 2.67 lines, hence three.
  EXPECT_EQ(lines("wordwordwordword").size(), 3u) << "a word longer than the line breaks between letters";
  EXPECT_EQ(lines("").size(), 1u);

  TextLayoutResult two = LayoutText(f, ParseRichText("x\ny", Color::White(), false), s);
  // Two lines of 16 give 32; with spacing 1.5 each counts as 24, giving 48, so the last line is
  // spaced too.
  EXPECT_FLOAT_EQ(two.height, 32);
  s.lineSpacing = 1.5f;
  EXPECT_FLOAT_EQ(LayoutText(f, ParseRichText("x\ny", Color::White(), false), s).height, 48);
}

TEST(FontLibrary, RasterisesEachSizeAtItsOwnPixelSizeForSharpScaledText) {
  FontLibrary& f = Fonts();
  // Request only queues a size; Rebuild then rasterises 14, 28 and 42.
  for (float scale : {1.0f, 2.0f, 3.0f}) f.Request(14 * scale);
  EXPECT_TRUE(f.Rebuild());
  for (float scale : {1.0f, 2.0f, 3.0f}) {
    float raster = 0;
    ImFont* font = f.Get(14 * scale, &raster);
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(raster, 14 * scale) << "drawn from its own raster, not a magnified one";
    // For example, at scale 2 the expected height is 28 * 0.73 = 20.44, give or take 4.
    const ImFontGlyph* g = font->FindGlyph('H');
    ASSERT_NE(g, nullptr);
    // Glyph height grows with the raster (about three quarters of the size for a capital).
    EXPECT_NEAR(g->Y1 - g->Y0, 14 * scale * 0.73f, 2.0f * scale);
  }
  float raster = 0;
  // Get itself queues the missing size, which is why the Rebuild below needs no Request first.
  f.Get(57, &raster);
  EXPECT_NE(raster, 57) << "a new size is queued and the nearest stands in";
  EXPECT_TRUE(f.HasPending());
  f.Rebuild();
  f.Get(57, &raster);
  EXPECT_EQ(raster, 57);
  // Every code point of the Latin ranges is in the atlas (Portuguese and Spanish names).
  ImFont* font = f.Get(14);
  // The no-fallback lookup returns null for an absent glyph, whereas FindGlyph could hide the gap
  // behind a substitute.
  for (ImWchar c : {ImWchar(0xE7), ImWchar(0xE3), ImWchar(0xF1), ImWchar(0x153), ImWchar(0x20AC)})
    EXPECT_EQ(font->FindGlyphNoFallback(c) != nullptr, true) << std::hex << c;
  std::string error;
  // A separate instance keeps the failed loads away from the shared library.
  FontLibrary bad;
  EXPECT_FALSE(bad.LoadFile("/etc/hostname", &error));
  EXPECT_FALSE(bad.LoadFile("/no/such/font.ttf", &error));
}

TEST(Utf8, MalformedBytesReadAsReplacementCharacters) {
  std::string s = "a\xC3\xA9\xFF\xE2\x82";  // a, é, a stray byte, a cut sequence
  // NextCodepoint advances i itself, even on bad bytes, or the loop would not end.
  size_t i = 0;
  std::vector<uint32_t> cps;
  while (i < s.size()) cps.push_back(NextCodepoint(s, i));
  // C3 A9 decodes to 0xE9. The cut sequence E2 82 yields one replacement per byte, so six bytes
  // become five code points.
  EXPECT_EQ(cps, (std::vector<uint32_t>{'a', 0xE9, 0xFFFD, 0xFFFD, 0xFFFD}));
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

TEST(TextLayout, ItalicAndBoldRunsCarryTheirStyleToTheGlyphs) {
  TextLayoutSettings s;
  s.size = 16;
  // Each run holds one letter, so the glyph index matches the run, and the third glyph shows that
  // closing the italic tag ends the style.
  TextLayoutResult r = LayoutText(Fonts(), ParseRichText("a<i>b</i><b>c</b>", Color::White()), s);
  ASSERT_EQ(r.glyphs.size(), 3u);
  EXPECT_FALSE(r.glyphs[0].italic);
  EXPECT_TRUE(r.glyphs[1].italic);
  EXPECT_TRUE(r.glyphs[2].bold);
  EXPECT_FALSE(r.glyphs[2].italic);
}

}  // namespace
}  // namespace vk
