/*
 * Loads the stored PNG for a name and counts the pixels that stray too far from the rendered
 * image. Environment variables choose the source directory and switch from comparing to rewriting.
 * Failures come back as a message in the result, so the caller decides how to report them.
 */
#include "tests/render/GoldenImage.h"

#include <cstdlib>
#include <filesystem>

namespace vk::test {

namespace {
// A pixel "differs" when one channel is off by more than this many steps of 255.
constexpr int kChannelTolerance = 6;
// The image fails when more than this fraction of its pixels differ.
constexpr double kPixelFraction = 0.002;

std::string GoldenDir() {
  const char* src = std::getenv("VK_SOURCE_DIR");
  return std::string(src ? src : ".") + "/tests/golden";
}
}  // namespace

GoldenResult CompareWithGolden(const Texture& image, const std::string& name) {
  std::string path = GoldenDir() + "/" + name + ".png";
  const char* update = std::getenv("VK_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::string error;
    if (!image.SavePng(path, &error)) return {false, error};
    return {true, "golden rewritten: " + path};
  }
  std::string error;
  TexturePtr golden = Texture::LoadFile(path, &error);
  if (!golden) return {false, "no golden image (run with VK_UPDATE_GOLDEN=1 to create it): " + error};
  std::string actual = name + ".actual.png";
  // Sizes must match before the loop below, which uses one index for both pixel buffers.
  if (golden->Width() != image.Width() || golden->Height() != image.Height()) {
    image.SavePng(actual, nullptr);
    return {false, "size " + std::to_string(image.Width()) + "x" + std::to_string(image.Height()) + " differs from golden " +
                       std::to_string(golden->Width()) + "x" + std::to_string(golden->Height())};
  }
  const auto& a = image.Pixels();
  const auto& b = golden->Pixels();
  size_t differing = 0;
  int worst = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    int d = 0;
    // The largest channel difference decides, so a pixel counts once however many of its channels
    // are off.
    for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
    worst = std::max(worst, d);
    if (d > kChannelTolerance) ++differing;
  }
  size_t pixels = a.size() / 4;
  // For a 320x180 image the limit is 57600 * 0.002 = 115.2, so 115 differing pixels pass and 116
  // fail.
  if (differing > pixels * kPixelFraction) {
    image.SavePng(actual, nullptr);
    return {false, std::to_string(differing) + " of " + std::to_string(pixels) + " pixels differ (worst channel " +
                       std::to_string(worst) + "); output written to " +
                       std::filesystem::absolute(actual).string()};
  }
  return {true, ""};
}

}  // namespace vk::test
