#pragma once
// Compares a rendered image with a committed golden PNG in tests/golden/. Small differences are
// tolerated (a channel may differ by a few steps, a few pixels more), so a different GL driver or a
// rounding change does not fail the test while a moved object or a wrong colour does.
//
// VK_UPDATE_GOLDEN=1 rewrites the golden files from the current output instead of comparing.
// On a mismatch the rendered image is written next to the test binary as <name>.actual.png.
#include <string>

#include "platform/render/Texture.h"

namespace vk::test {

struct GoldenResult {
  bool ok = false;
  std::string message;
};

GoldenResult CompareWithGolden(const Texture& image, const std::string& name);

}  // namespace vk::test
