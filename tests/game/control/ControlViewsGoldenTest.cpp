// The three views of the control test scene as the local player sees them, rendered offscreen on
// GL and compared with committed golden images: first person (no body in sight), third person
// (the body from behind the right shoulder) and free view (the orbit camera around the character).
#include <gtest/gtest.h>

#include "control/OrbitCamera.h"
#include "platform/render/GlRenderBackend.h"
#include "platform/render/RenderSystem.h"
#include "tests/game/control/ControlTestWorld.h"
#include "tests/render/GoldenImage.h"

using namespace vk;
using namespace vk::test;

namespace {

constexpr int kW = 320, kH = 180;

struct ViewCase {
  const char* golden;
  PlayerViewType view;
};

TEST(ControlViewsGolden, FirstThirdAndFreeView) {
  const ViewCase cases[] = {{"view_first", PlayerViewType::FirstVeiw},
                            {"view_third", PlayerViewType::ThirdView},
                            {"view_free", PlayerViewType::FreeView}};
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.golden);
    RenderSystem* rs = nullptr;
    ControlWorld w([&](World& world) {
      WindowOptions o;
      o.width = kW;
      o.height = kH;
      o.hidden = true;
      o.vsync = false;
      std::string error;
      auto backend = GlRenderBackend::Create(o, &error);
      ASSERT_TRUE(backend) << "no GL context: " << error;
      rs = &world.AddSystem<RenderSystem>(std::move(backend));
    });
    ASSERT_TRUE(w.loaded) << w.error;
    ASSERT_NE(rs, nullptr);
    // Turned a little to the left, looking slightly down, so the pillar, the ball and the ladder
    // are all in the picture.
    w.Face(-12, -8);
    w.View().View = c.view;
    w.Step(40);  // the third-person camera settles at its offset, the orbit camera on its orbit
    SceneObject& body = *w.world->FindByPath("/Player/Body");
    EXPECT_EQ(body.ActiveSelf(), c.view != PlayerViewType::FirstVeiw);
    if (c.view == PlayerViewType::FreeView) {
      ASSERT_NE(w.View().ActiveOrbitCamera(), nullptr);
      EXPECT_EQ(Camera::Main(*w.world), w.View().Orbit()->Owner().GetComponent<Camera>());
    } else {
      EXPECT_EQ(Camera::Main(*w.world), w.Cam().ViewCamera.Get());
    }
    Texture image;
    std::string error;
    ASSERT_TRUE(rs->ReadPixels(image, &error)) << error;
    GoldenResult r = CompareWithGolden(image, c.golden);
    EXPECT_TRUE(r.ok) << r.message;
  }
}

}  // namespace
