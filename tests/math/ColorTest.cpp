/*
 * Checks colours as text and as numbers. Hex text is parsed into float components and written
 * back, and malformed text yields an empty optional. Blending and arithmetic treat alpha like the
 * other components. Only the clamped blend and the hex output limit their range; sums may exceed
 * 1.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/math/Color.h"
#include "platform/math/MathOstream.h"

namespace vk {
namespace {

TEST(Color, FromHexParsesRgbAndRgba) {
  struct Case {
    const char* text;
    Color expected;
  };
  // Six digits leave alpha at 1; eight digits set it. Either letter case works: 0x33 is 51, and 51
  // / 255 = 0.2.
  const Case cases[] = {
      {"#FF0000", Color::Red()},
      {"#000000", Color::Black()},
      {"#ffffff", Color::White()},
      {"#F0C200FF", {240 / 255.0f, 194 / 255.0f, 0, 1}},
      {"#00000000", Color::Clear()},
      {"#3366aa80", {0.2f, 0.4f, 170 / 255.0f, 128 / 255.0f}},
  };
  for (const auto& c : cases) {
    std::optional<Color> got = Color::FromHex(c.text);
    // Stops the test here, since reading an empty optional below would be undefined.
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.expected) << c.text << " gave " << *got;
  }
}

TEST(Color, FromHexRejectsMalformedText) {
  // The space and the minus sign have the right length but are no hex digits; a parser built on
  // strtol would let them through.
  const char* bad[] = {"", "#", "FF0000", "#FF000", "#FF00000", "#FF0000F", "#FF0000FF0",
                       "#GG0000", "#FF 000", "#-F0000", "F0C200FF", "#F0C200FX", "'#F0C200FF'"};
  for (const char* text : bad) EXPECT_FALSE(Color::FromHex(text).has_value()) << '"' << text << '"';
}

TEST(Color, ToHexRoundTripsAndClampsOutOfRangeComponents) {
  const char* texts[] = {"#F0C200FF", "#00000000", "#12345678", "#FFFFFFFF"};
  for (const char* t : texts) EXPECT_EQ(Color::FromHex(t)->ToHex(), t);
  EXPECT_EQ(Color::Red().ToHex(false), "#FF0000");
  // 2.0 clamps to FF and -1.0 to 00, while 0.5 * 255 = 127.5 rounds up to 128, which is 80 in hex.
  EXPECT_EQ((Color{2.0f, -1.0f, 0.5f, 1.0f}).ToHex(), "#FF0080FF");
  EXPECT_EQ(Color::Gray().ToHex(), "#808080FF");
}

TEST(Color, ArithmeticLerpAndConstants) {
  EXPECT_EQ(Color::Lerp(Color::Black(), Color::White(), 0.5f), (Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(Color::Lerp(Color::Black(), Color::White(), 3.0f), Color::White());
  EXPECT_EQ(Color::Lerp(Color::Black(), Color::White(), -3.0f), Color::Black());
  // 0 + 2 * 0.5 reaches 1 in each colour channel, and alpha stays 1 because both ends have it.
  EXPECT_EQ(Color::LerpUnclamped(Color::Black(), Color::Gray(), 2.0f), Color::White());
  EXPECT_EQ(Color::White() * Color::Red(), Color::Red());
  // Alpha is added too, 1 + 1 = 2, and nothing clamps the sum.
  EXPECT_EQ(Color::Red() + Color::Green(), (Color{1, 1, 0, 2}));
  EXPECT_EQ(Color::White() * 0.5f, (Color{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(Color{}.a, 1.0f);
  EXPECT_EQ(Color::Clear().a, 0.0f);
  EXPECT_NE(Color::Yellow(), Color::White());
  EXPECT_EQ(Color::Yellow().r, 1.0f);
}

}  // namespace
}  // namespace vk
