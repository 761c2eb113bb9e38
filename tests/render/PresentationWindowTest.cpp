// The windowed path as `vornik --frames N --screenshot FILE` uses it: a real GL window (offscreen
// when there is no display), N frames, the last one written as a PNG, then a quit request.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "app/vornik/Presentation.h"
#include "platform/core/World.h"
#include "platform/input/InputSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Texture.h"

namespace vk {
namespace {

TEST(PresentationWindow, RendersTheShowcaseAndWritesTheLastFrame) {
  const char* src = std::getenv("VK_SOURCE_DIR");
  World world;
  world.SetFixedFrameTime(1.0f / 60);
  ASSERT_TRUE(world.Content().SetRoot(std::string(src ? src : ".") + "/content"));
  std::string shot = ::testing::TempDir() + "showcase.png";
  std::remove(shot.c_str());
  PresentationOptions options;
  options.width = 320;
  options.height = 180;
  options.vsync = false;
  options.frames = 4;
  options.screenshotPath = shot;
  ASSERT_TRUE(StartPresentation(world, options));
  EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  auto* render = world.GetSystem<RenderSystem>();
  ASSERT_FALSE(render->Backend().IsNull());
  EXPECT_NE(world.GetSystem<InputSystem>()->Sdl(), nullptr);
  std::string error;
  ASSERT_TRUE(world.LoadScene("showcase", &error)) << error;

  world.Frames(3);
  EXPECT_FALSE(world.QuitRequested());
  world.Frame();
  EXPECT_TRUE(world.QuitRequested());

  TexturePtr image = Texture::LoadFile(shot, &error);
  ASSERT_NE(image, nullptr) << error;
  EXPECT_EQ(image->Width(), 320);
  EXPECT_EQ(image->Height(), 180);
  // A real picture, not a cleared screen: many distinct colours.
  std::set<uint32_t> colours;
  const auto& px = image->Pixels();
  for (size_t i = 0; i < px.size(); i += 4 * 7) colours.insert(px[i] << 16 | px[i + 1] << 8 | px[i + 2]);
  EXPECT_GT(colours.size(), 50u);
  // The draw calls stay few although the scene has dozens of renderers.
  EXPECT_LT(render->LastFrameStats().drawCalls, 12);
  EXPECT_GT(render->LastFrameStats().instances, 20);

  EXPECT_TRUE(SaveScreenshot(world, shot));
  EXPECT_FALSE(SaveScreenshot(world, "/nonexistent-dir/x.png", &error));
  EXPECT_FALSE(error.empty());

  StopPresentation(world);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  world.Frame();
  std::remove(shot.c_str());
}

}  // namespace
}  // namespace vk
