// Textures: PNG round trips keep pixels and orientation, bilinear sampling of colour ramps, and
// files that are not images fail cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/render/Texture.h"

namespace vk {
namespace {

std::string TempPath(const char* name) { return ::testing::TempDir() + name; }

TEST(Texture, PngRoundTripKeepsPixelsBottomRowFirst) {
  Texture t(3, 2, Color::Black());
  t.SetPixel(0, 0, Color::Red());    // lower left
  t.SetPixel(2, 1, Color::Blue());   // upper right
  // Partial alpha and uneven channels would show up a save or load that scales colour by alpha or
  // swaps channels.
  t.SetPixel(1, 1, {0.5f, 0.25f, 1, 0.5f});
  std::string path = TempPath("roundtrip.png");
  std::string error;
  ASSERT_TRUE(t.SavePng(path, &error)) << error;
  TexturePtr back = Texture::LoadFile(path, &error);
  ASSERT_NE(back, nullptr) << error;
  ASSERT_EQ(back->Width(), 3);
  ASSERT_EQ(back->Height(), 2);
  EXPECT_EQ(back->Pixels(), t.Pixels());
  std::remove(path.c_str());
}

TEST(Texture, BilinearSamplingReadsRampsAlongTheirWidth) {
  Texture ramp(2, 1);
  ramp.SetPixel(0, 0, Color::Black());
  ramp.SetPixel(1, 0, Color::White());
  // Texel centres lie at u = 0.25 and 0.75, and u between them blends linearly: 0.375 gives (0.375
  // - 0.25) / 0.5 = 0.25. Beyond the centres the edge texel holds, also for u far outside 0 to 1.
  struct Case {
    float u;
    float expected;
  } cases[] = {{0, 0}, {0.25f, 0}, {0.5f, 0.5f}, {0.75f, 1}, {1, 1}, {-3, 0}, {7, 1}, {0.375f, 0.25f}};
  for (const Case& c : cases) EXPECT_NEAR(ramp.GetPixelBilinear(c.u, 0).r, c.expected, 0.01) << "u=" << c.u;
  // NaN compares false with every bound, so a plain range check can let it through; here it has to
  // give 0.
  EXPECT_NEAR(ramp.GetPixelBilinear(std::numeric_limits<float>::quiet_NaN(), 0).r, 0, 1e-6);
}

TEST(Texture, VersionChangesWhenPixelsChange) {
  Texture t(1, 1);
  uint64_t v = t.Version();
  t.SetPixel(0, 0, Color::Red());
  EXPECT_NE(t.Version(), v);
  v = t.Version();
  t.SetPixel(5, 5, Color::Red());  // outside: ignored
  EXPECT_EQ(t.Version(), v);
}

TEST(Texture, NonImagesAndMissingFilesFailWithAReason) {
  std::string path = TempPath("garbage.png");
  {
    // The bytes start with the PNG signature, so the loader has to fail on what follows it. The
    // block closes the stream, which flushes the bytes before the file is read.
    std::ofstream f(path, std::ios::binary);
    f << "\x89PNG\r\n\x1a\n this is not really a png";
  }
  std::string error;
  EXPECT_EQ(Texture::LoadFile(path, &error), nullptr);
  EXPECT_FALSE(error.empty());
  // Emptied so that the next check cannot pass on the previous message.
  error.clear();
  EXPECT_EQ(Texture::LoadFile(TempPath("does-not-exist.png"), &error), nullptr);
  EXPECT_FALSE(error.empty());
  const unsigned char junk[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(Texture::LoadMemory(junk, sizeof junk, &error), nullptr);
  EXPECT_EQ(Texture::LoadMemory(nullptr, 0, &error), nullptr);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace vk
