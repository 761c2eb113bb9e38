// Scenes rendered offscreen on GL and compared with committed golden images, plus pixel checks of
// what the goldens cannot say on their own (draw order of cameras, hiding, textures).
#include <gtest/gtest.h>

#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/GlRenderBackend.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/TerrainMesh.h"
#include "tests/render/GoldenImage.h"

namespace vk {
namespace {

// The goldens have to be of this size too, because CompareWithGolden rejects any other before it
// looks at pixels.
constexpr int kW = 320, kH = 180;

// A test calls Open first, then fills the world, then calls Render, which advances the world and
// reads the picture back. Each test has a fresh fixture, so no scene or render system carries
// over.
class GoldenScene : public ::testing::Test {
 protected:
  // Returns null after recording a failure, because gtest's ASSERT macros cannot be used in a
  // function that returns a value. Callers must therefore check the pointer themselves. The
  // world's render system takes over the backend.
  RenderSystem* Open(bool gles = false) {
    WindowOptions o;
    o.width = kW;
    o.height = kH;
    o.hidden = true;
    o.vsync = false;
    o.gles = gles;
    std::string error;
    auto backend = GlRenderBackend::Create(o, &error);
    if (!backend) {
      ADD_FAILURE() << "no GL context: " << error;
      return nullptr;
    }
    return &world.AddSystem<RenderSystem>(std::move(backend));
  }

  Camera& AddCamera(const char* name, Vector3 pos, Vector3 euler) {
    SceneObject& o = world.CreateObject(name);
    o.GetTransform().SetPosition(pos);
    o.GetTransform().SetEulerAngles(euler);
    return o.AddComponent<Camera>();
  }

  // The mesh name also serves as the object's name.
  SceneObject& AddShape(const char* mesh, Color color, Vector3 pos, Vector3 scale = Vector3::One()) {
    SceneObject& o = world.CreateObject(mesh);
    auto& r = o.AddComponent<MeshRenderer>();
    r.mesh = mesh;
    r.material.color = color;
    o.GetTransform().SetPosition(pos);
    o.GetTransform().SetLocalScale(scale);
    return o;
  }

  // Terrain, four lit shapes, a sun and linear fog.
  void BuildLitScene() {
    Camera& cam = AddCamera("Camera", {0, 5, -13}, {14, 0, 0});
    cam.Owner().SetTag("MainCamera");
    SceneObject& sun = world.CreateObject("Sun");
    sun.GetTransform().SetEulerAngles({50, 30, 0});
    sun.AddComponent<Light>().color = {1, 0.95f, 0.85f, 1};
    auto& s = world.CreateObject("Settings").AddComponent<RenderSettings>();
    s.fog = true;
    // Linear fog is half strength midway between the two distances: at 35 units, (35 - 10) / (60 -
    // 10) = 0.5.
    s.fogStartDistance = 10;
    s.fogEndDistance = 60;
    s.ambientLight = {0.3f, 0.32f, 0.4f, 1};
    SceneObject& t = world.CreateObject("Terrain");
    auto& tm = t.AddComponent<TerrainMesh>();
    // The heights come from seeded noise, so changing the seed or any size below changes the
    // picture and calls for new goldens.
    tm.seed = 3;
    tm.resolution = 33;
    tm.size = 80;
    tm.height = 6;
    tm.colors = {{0, {0.3f, 0.6f, 0.25f, 1}}, {4, {0.55f, 0.45f, 0.3f, 1}}};
    // Generate comes after all the fields it builds the mesh from have been set.
    tm.Generate();
    // Terrain vertices run from 0 to size rather than around the origin, so -40 centres the 80
    // units on x, and z covers -10 to 70.
    t.GetTransform().SetPosition({-40, -3, -10});
    AddShape("box", {0.9f, 0.3f, 0.2f, 1}, {-4.5f, 2, 0});
    AddShape("sphere", {0.2f, 0.6f, 0.9f, 1}, {-1.5f, 2, 0});
    AddShape("capsule", {0.95f, 0.8f, 0.2f, 1}, {1.5f, 2, 0});
    AddShape("cylinder", {0.6f, 0.3f, 0.8f, 1}, {4.5f, 2, 0});
  }

  // A failed read is recorded but does not stop the test, so the caller may still go on with an
  // image that was not filled.
  Texture Render(RenderSystem& rs, int frames = 2) {
    world.Frames(frames);
    Texture image;
    std::string error;
    EXPECT_TRUE(rs.ReadPixels(image, &error)) << error;
    return image;
  }

  World world;
};

TEST_F(GoldenScene, LitTerrainAndShapesWithFog) {
  RenderSystem* rs = Open();
  ASSERT_NE(rs, nullptr);
  BuildLitScene();
  Texture image = Render(*rs);
  test::GoldenResult r = test::CompareWithGolden(image, "lit_fog");
  EXPECT_TRUE(r.ok) << r.message;
  // Fog: the far terrain near the horizon is much closer to the fog colour than the near terrain.
  const Color fog = RenderSettings().fogColor;
  // The scene leaves fogColor alone, so a default RenderSettings supplies the same colour. Rows
  // count from the bottom: row 3 shows ground close to the camera, row 112 ground far away.
  auto distanceToFog = [&](Color c) { return std::abs(c.r - fog.r) + std::abs(c.g - fog.g) + std::abs(c.b - fog.b); };
  EXPECT_LT(distanceToFog(image.GetPixel(kW / 2, 112)), distanceToFog(image.GetPixel(kW / 2, 3)));
}

// The same shaders compiled as GLSL ES give the same picture on a GLES 3.0 context.
TEST_F(GoldenScene, GlesContextMatchesTheGoldenToo) {
  RenderSystem* rs = Open(true);
  ASSERT_NE(rs, nullptr);
  BuildLitScene();
  Texture image = Render(*rs);
  // Both contexts share one golden file. When goldens are being rewritten, whichever of the two
  // tests runs last leaves its picture there.
  test::GoldenResult r = test::CompareWithGolden(image, "lit_fog");
  EXPECT_TRUE(r.ok) << r.message;
}

TEST_F(GoldenScene, LineRenderersInLocalAndWorldSpace) {
  RenderSystem* rs = Open();
  ASSERT_NE(rs, nullptr);
  Camera& cam = AddCamera("Camera", {0, 8, -10}, {38, 0, 0});
  cam.clearFlags = CameraClearFlags::SolidColor;
  cam.backgroundColor = {0.1f, 0.1f, 0.12f, 1};
  // A circle in the local space of a moved and scaled object: it follows the transform.
  SceneObject& ring = world.CreateObject("Ring");
  ring.GetTransform().SetPosition({-2, 0, 2});
  // The scale turns the circle of radius 3 into an ellipse reaching 4.5 units along x and 3 along
  // z, which shows that the points go through the transform.
  ring.GetTransform().SetLocalScale({1.5f, 1, 1});
  auto& circle = ring.AddComponent<LineRenderer>();
  circle.useWorldSpace = false;
  circle.SetCircle(3, 48);
  circle.SetColor({1, 0.25f, 0.25f, 1});
  circle.SetWidth(0.25f);
  // A world-space zigzag with a colour and width gradient.
  auto& zig = world.CreateObject("Zigzag").AddComponent<LineRenderer>();
  zig.positions = {{2, 0, -1}, {3, 0, 2}, {4, 0, -1}, {5, 0, 2}, {6, 0, -1}};
  zig.startColor = {0.2f, 1, 0.3f, 1};
  zig.endColor = {0.3f, 0.4f, 1, 1};
  zig.startWidth = 0.1f;
  zig.endWidth = 0.5f;
  Texture image = Render(*rs);
  test::GoldenResult r = test::CompareWithGolden(image, "lines");
  EXPECT_TRUE(r.ok) << r.message;
}

// Camera A fills the screen (depth 0); camera B draws into the upper-right quarter, looking at
// nothing but its solid background. Higher depth draws later, i.e. on top.
TEST_F(GoldenScene, TwoCamerasDrawInDepthOrder) {
  RenderSystem* rs = Open();
  ASSERT_NE(rs, nullptr);
  BuildLitScene();
  Camera& overlay = AddCamera("Overlay", {0, 50, 0}, {-60, 0, 0});  // looks up at the empty sky
  overlay.clearFlags = CameraClearFlags::SolidColor;
  overlay.backgroundColor = {1, 0, 1, 1};
  overlay.rect = {0.6f, 0.6f, 0.35f, 0.35f};
  overlay.depth = 1;
  Texture image = Render(*rs);
  test::GoldenResult r = test::CompareWithGolden(image, "two_cameras");
  EXPECT_TRUE(r.ok) << r.message;
  // The overlay covers 0.6 to 0.95 of each axis, which is pixels 192 to 304 by 108 to 171. The
  // sample at (249, 140) lies well inside, away from its edges.
  int x = static_cast<int>(kW * 0.78f), y = static_cast<int>(kH * 0.78f);
  Color top = image.GetPixel(x, y);
  EXPECT_NEAR(top.r, 1, 0.01);
  EXPECT_NEAR(top.g, 0, 0.01);
  EXPECT_NEAR(top.b, 1, 0.01);
  EXPECT_EQ(rs->LastFrameStats().cameras, 2);

  // Drawn first instead, the overlay is covered by the full-screen camera.
  overlay.depth = -1;
  Texture under = Render(*rs, 1);
  Color c = under.GetPixel(x, y);
  // Only the overlay's magenta is ruled out here; what the main camera shows at this pixel is left
  // open.
  EXPECT_FALSE(std::abs(c.r - 1) < 0.05 && c.g < 0.05 && std::abs(c.b - 1) < 0.05);
}

TEST_F(GoldenScene, HiddenHierarchyAndDisabledRendererLeaveNoPixels) {
  RenderSystem* rs = Open();
  ASSERT_NE(rs, nullptr);
  Camera& cam = AddCamera("Camera", {0, 0, -5}, {0, 0, 0});
  cam.clearFlags = CameraClearFlags::SolidColor;
  cam.backgroundColor = Color::Black();
  SceneObject& parent = AddShape("box", {1, 1, 1, 1}, {0, 0, 0});
  // Despite its name, childRenderer is the sphere's transform, which is what SetParent needs to
  // hang the sphere under the box.
  auto& childRenderer = AddShape("sphere", {1, 1, 1, 1}, {0, 1.2f, 0}).GetTransform();
  childRenderer.SetParent(&parent.GetTransform());
  // The scene has no light, so the box is made unlit to show its full white at the centre.
  parent.GetComponent<MeshRenderer>()->material.unlit = true;
  Texture shown = Render(*rs, 1);
  EXPECT_GT(shown.GetPixel(kW / 2, kH / 2).r, 0.9f);

  // The call starts at the parent and must reach the sphere as well, or the instance count below
  // would not be 0.
  Renderer::SetEnabledInChildren(parent, false);
  Texture hidden = Render(*rs, 1);
  EXPECT_LT(hidden.GetPixel(kW / 2, kH / 2).r, 0.01f);
  EXPECT_EQ(rs->LastFrameStats().instances, 0);

  // The renderers are switched on again first, so that only the inactive parent can explain the
  // missing pixels.
  Renderer::SetEnabledInChildren(parent, true);
  parent.SetActive(false);
  Texture inactive = Render(*rs, 1);
  EXPECT_LT(inactive.GetPixel(kW / 2, kH / 2).r, 0.01f);
}

TEST_F(GoldenScene, TexturedUnlitQuadShowsItsTexels) {
  RenderSystem* rs = Open();
  ASSERT_NE(rs, nullptr);
  Camera& cam = AddCamera("Camera", {0, 0, -1.2f}, {0, 0, 0});
  cam.clearFlags = CameraClearFlags::SolidColor;
  auto tex = std::make_shared<Texture>(2, 1);
  tex->SetPixel(0, 0, Color::Red());
  tex->SetPixel(1, 0, Color::Blue());
  // Point filtering keeps a hard edge between the two texels. Blending would mix red and blue
  // around the middle, where the samples are taken.
  tex->SetFilterMode(Texture::Filter::Point);
  SceneObject& q = AddShape("quad", Color::White(), {0, 0, 0}, {2, 2, 1});
  auto* r = q.GetComponent<MeshRenderer>();
  r->material.unlit = true;
  // With a white colour and no lighting, the texels should reach the screen unchanged, which is
  // why the limits below can be so tight.
  r->material.SetTexture(tex);
  Texture image = Render(*rs, 1);
  // The seam between the texels lies at the centre column, so 20 pixels to either side falls on
  // one texel each and also catches a mirrored texture.
  Color left = image.GetPixel(kW / 2 - 20, kH / 2), right = image.GetPixel(kW / 2 + 20, kH / 2);
  EXPECT_GT(left.r, 0.95f);
  EXPECT_LT(left.b, 0.05f);
  EXPECT_GT(right.b, 0.95f);
  EXPECT_LT(right.r, 0.05f);
}

}  // namespace
}  // namespace vk
