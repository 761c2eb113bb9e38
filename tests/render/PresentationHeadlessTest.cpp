// A headless run: the presentation systems exist (game code needs no special cases) but nothing opens
// a window or a sound device; the showcase scene still loads and runs, driven by scripted input.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "app/vornik/Presentation.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/World.h"
#include "platform/input/FreeFlyCamera.h"
#include "platform/input/InputSystem.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSystem.h"

namespace vk {
namespace {

std::string ContentRoot() {
  const char* src = std::getenv("VK_SOURCE_DIR");
  return std::string(src ? src : ".") + "/content";
}

TEST(PresentationHeadless, OpensNoWindowAndNoSoundDeviceYetRunsTheShowcase) {
  World world;
  world.SetFixedFrameTime(1.0f / 60);
  ASSERT_TRUE(world.Content().SetRoot(ContentRoot()));
  PresentationOptions options;
  options.headless = true;
  ASSERT_TRUE(StartPresentation(world, options));

  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  auto* render = world.GetSystem<RenderSystem>();
  auto* audio = world.GetSystem<AudioSystem>();
  auto* input = world.GetSystem<InputSystem>();
  ASSERT_TRUE(render && audio && input);
  EXPECT_TRUE(render->Backend().IsNull());
  EXPECT_TRUE(audio->Backend().IsNull());
  EXPECT_EQ(input->Sdl(), nullptr);
  EXPECT_EQ(render->Backend().GetWindow(), nullptr);

  std::string error;
  ASSERT_TRUE(world.LoadScene("showcase", &error)) << error;
  world.Frames(3);
  EXPECT_GT(render->LastFrameStats().instances, 10);
  EXPECT_GT(render->LastFrameStats().lineVertices, 0);
  EXPECT_FALSE(SaveScreenshot(world, "never.png", &error));
  EXPECT_FALSE(PresentationWantsQuit());

  // The scripted source drives the free-fly camera exactly as keys would.
  Camera* cam = Camera::Main(world);
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(cam->Owner().GetComponent<FreeFlyCamera>(), nullptr);
  Vector3 before = cam->GetTransform().Position();
  EXPECT_EQ(input->ApplyCommand(Json{{"cmd", "input"}, {"key", "w"}, {"action", "press"}}), "");
  world.Frames(30);
  EXPECT_EQ(input->ApplyCommand(Json{{"cmd", "input"}, {"key", "w"}, {"action", "release"}}), "");
  Vector3 moved = cam->GetTransform().Position() - before;
  EXPECT_GT(Vector3::Dot(moved, cam->GetTransform().Forward()), 1.0f);

  // A headless host shows nothing to anyone: idle, not a frame is gathered or drawn, and keys
  // still reach the game.
  uint64_t rendered = render->FramesRendered();
  SetPresentationIdle(world, true);
  EXPECT_TRUE(audio->Muted());
  EXPECT_FALSE(input->OnScreenControlsActive());
  world.Frames(3);
  EXPECT_EQ(render->FramesRendered(), rendered);
  EXPECT_EQ(render->LastFrameStats().instances, 0);
  before = cam->GetTransform().Position();
  EXPECT_EQ(input->ApplyCommand(Json{{"cmd", "input"}, {"key", "w"}, {"action", "press"}}), "");
  world.Frames(30);
  EXPECT_EQ(input->ApplyCommand(Json{{"cmd", "input"}, {"key", "w"}, {"action", "release"}}), "");
  EXPECT_GT(Vector3::Dot(cam->GetTransform().Position() - before, cam->GetTransform().Forward()), 1.0f);
  SetPresentationIdle(world, false);
  world.Frames(1);
  EXPECT_EQ(render->FramesRendered(), rendered + 1);
  EXPECT_GT(render->LastFrameStats().instances, 10);

  StopPresentation(world);
  world.Frames(2);  // still runs on the null backends
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

}  // namespace
}  // namespace vk
