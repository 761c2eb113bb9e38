// The render system on the null backend: what reaches the backend (batches, instances, culling,
// lines, lights, settings), which is the same work the GL backend is given.
#include <gtest/gtest.h>

#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RegisterRenderTypes.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Screen.h"
#include "platform/render/TerrainMesh.h"

namespace vk {
namespace {

// Records the packets instead of drawing them.
class RecordingBackend final : public RenderBackend {
 public:
  const char* Name() const override { return "recording"; }
  // Reports a fixed 800 by 600 target, which the viewport and Screen checks rely on. Clearing
  // views here makes each frame's packets replace the last frame's, so views.at(0) is the first
  // view of the latest frame and a reference taken before another Frame() no longer holds.
  void BeginFrame(int& w, int& h) override {
    w = 800;
    h = 600;
    views.clear();
  }
  // The packet arrives by reference, so a copy is kept for the test to read after the frame. The
  // null backend then gets the same packet and stats, so its own handling of them still takes
  // place.
  void DrawView(const ViewPacket& v, RenderStats& stats) override {
    views.push_back(v);
    null.DrawView(v, stats);
  }
  void EndFrame() override {}
  bool ReadPixels(Texture&, std::string*) override { return false; }
  std::vector<ViewPacket> views;
  NullRenderBackend null;
};

class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<RecordingBackend>();
    // The raw pointer has to be taken before the move below, which leaves b empty and hands the
    // backend to the render system.
    rec = b.get();
    rs = &world.AddSystem<RenderSystem>(std::move(b));
    SceneObject& c = world.CreateObject("Cam");
    c.GetTransform().SetPosition({0, 0, -20});
    cam = &c.AddComponent<Camera>();
  }
  MeshRenderer& Add(const char* mesh, Color color, Vector3 pos) {
    SceneObject& o = world.CreateObject(mesh);
    o.GetTransform().SetPosition(pos);
    auto& r = o.AddComponent<MeshRenderer>();
    r.mesh = mesh;
    r.material.color = color;
    return r;
  }
  World world;
  RecordingBackend* rec = nullptr;
  RenderSystem* rs = nullptr;
  Camera* cam = nullptr;
};

TEST_F(RenderFixture, RenderersWithTheSameMeshShareOneDrawCallWhateverTheirColour) {
  const char* meshes[] = {"box", "sphere", "capsule"};
  // The mesh repeats every 3 steps and the colour every 2, so each mesh gets 100 instances, 50 of
  // each colour; splitting by colour would give 6 batches instead of 3. The grid covers x from -10
  // to 9 and y from -7 to 7: the last box of it, i = 299, holds a red capsule at (9, 7).
  for (int i = 0; i < 300; ++i)
    Add(meshes[i % 3], i % 2 ? Color::Red() : Color::Blue(), {static_cast<float>(i % 20) - 10, static_cast<float>(i / 20) - 7, 0});
  world.Frame();
  const RenderStats& s = rs->LastFrameStats();
  EXPECT_EQ(s.batches, 3);
  EXPECT_EQ(s.instances, 300);
  EXPECT_EQ(s.drawCalls, 3 + 1);  // three batches and the sky
  ASSERT_EQ(rec->views.size(), 1u);
  size_t total = 0;
  for (const DrawBatch& b : rec->views[0].batches) total += b.instanceCount;
  EXPECT_EQ(total, 300u);
  EXPECT_EQ(Screen::Width(), 800);
  EXPECT_EQ(Screen::Height(), 600);
}

TEST_F(RenderFixture, TexturesShadingAndTransparencySplitBatchesTransparentLast) {
  Add("box", Color::White(), {0, 0, 0});
  // Alpha 0.5 makes this one transparent. It is added second yet has to come out last, which shows
  // that the order does not follow creation.
  Add("box", {1, 1, 1, 0.5f}, {1, 0, 0});
  Add("box", Color::White(), {2, 0, 0}).material.unlit = true;
  Add("box", Color::White(), {3, 0, 0}).material.SetTexture(std::make_shared<Texture>(2, 2));
  world.Frame();
  const auto& batches = rec->views.at(0).batches;
  ASSERT_EQ(batches.size(), 4u);
  EXPECT_TRUE(batches.back().transparent);
  for (size_t i = 0; i + 1 < batches.size(); ++i) EXPECT_FALSE(batches[i].transparent);
}

TEST_F(RenderFixture, TintMultipliesTheBaseColourPerInstance) {
  MeshRenderer& r = Add("box", {0.5f, 1, 1, 1}, {0, 0, 0});
  // Base colour times tint, channel by channel: red 0.5 * 1 = 0.5, green 1 * 0.5 = 0.5, blue 1 *
  // 0.25 = 0.25.
  r.material.SetColor("_Tint", {1, 0.5f, 0.25f, 1});
  world.Frame();
  const InstanceData& inst = rec->views.at(0).instances.at(0);
  EXPECT_FLOAT_EQ(inst.color[0], 0.5f);
  EXPECT_FLOAT_EQ(inst.color[1], 0.5f);
  EXPECT_FLOAT_EQ(inst.color[2], 0.25f);
  EXPECT_FLOAT_EQ(inst.model[12], 0);  // translation column
}

TEST_F(RenderFixture, OnlyEnabledRenderersOnActiveObjectsInsideTheViewAreDrawn) {
  Add("box", Color::White(), {0, 0, 0});
  Add("box", Color::White(), {0, 0, -40});           // behind the camera
  Add("box", Color::White(), {0, 0, 2000});          // beyond the far plane
  Add("box", Color::White(), {1, 0, 0}).SetEnabled(false);
  Add("box", Color::White(), {2, 0, 0}).Owner().SetActive(false);
  MeshRenderer& unnamed = Add("", Color::White(), {3, 0, 0});  // no mesh: nothing to draw
  (void)unnamed;
  world.Frame();
  // Only the box at the origin is left. The culled count is 2 because it takes in just the boxes
  // outside the view; the disabled, inactive and meshless ones are dropped without being counted.
  EXPECT_EQ(rs->LastFrameStats().instances, 1);
  EXPECT_EQ(rs->LastFrameStats().culled, 2);
  rs->SetFrustumCulling(false);
  world.Frame();
  EXPECT_EQ(rs->LastFrameStats().instances, 3);
}

TEST_F(RenderFixture, EveryEnabledCameraGetsItsOwnViewInDepthOrder) {
  Add("box", Color::White(), {0, 0, 0});
  SceneObject& o = world.CreateObject("Second");
  Camera& second = o.AddComponent<Camera>();
  // A lower depth is drawn first, so this camera's packet is views[0] although it was created
  // after the fixture's camera.
  second.depth = -1;
  second.rect = {0, 0, 0.5f, 1};
  second.clearFlags = CameraClearFlags::Depth;
  world.Frame();
  ASSERT_EQ(rec->views.size(), 2u);
  EXPECT_EQ(rec->views[0].clear, CameraClearFlags::Depth);
  // The rect is half the target wide: 0.5 * 800 = 400.
  EXPECT_EQ(rec->views[0].viewport[2], 400);
  EXPECT_EQ(rec->views[1].viewport[2], 800);
  // Only the skybox camera adds a sky draw.
  EXPECT_EQ(rs->LastFrameStats().drawCalls, 1 + 1 + 1);
  cam->SetEnabled(false);
  second.SetEnabled(false);
  world.Frame();
  EXPECT_TRUE(rec->views.empty());
}

TEST_F(RenderFixture, LinesBecomeCameraFacingRibbons) {
  auto& line = world.CreateObject("Line").AddComponent<LineRenderer>();
  line.positions = {{-1, 0, 0}, {1, 0, 0}, {1, 2, 0}};
  line.SetWidth(0.5f);
  world.Frame();
  // Refers into rec->views, so it must not be used after the next Frame(), which clears that list;
  // the later checks fetch the vertices anew.
  const auto& verts = rec->views.at(0).lineVertices;
  ASSERT_EQ(verts.size(), 2u * 6u);  // two segments, two triangles each
  // First segment runs along x seen from -z: its ribbon spreads along y by the half width.
  float minY = 1e9f, maxY = -1e9f;
  for (int i = 0; i < 6; ++i) {
    minY = std::min(minY, verts[i].position[1]);
    maxY = std::max(maxY, verts[i].position[1]);
  }
  EXPECT_NEAR(minY, -0.25f, 1e-4);
  EXPECT_NEAR(maxY, 0.25f, 1e-4);
  // Closing the loop adds a segment from the last point back to the first, so 3 segments give 18
  // vertices.
  line.loop = true;
  world.Frame();
  EXPECT_EQ(rec->views.at(0).lineVertices.size(), 3u * 6u);
  // One point makes no segment, even with loop still set.
  line.positions.resize(1);
  world.Frame();
  EXPECT_TRUE(rec->views.at(0).lineVertices.empty());
}

TEST_F(RenderFixture, LocalSpaceLinesFollowTheirTransform) {
  SceneObject& o = world.CreateObject("Ring");
  o.GetTransform().SetPosition({5, 0, 0});
  auto& line = o.AddComponent<LineRenderer>();
  line.useWorldSpace = false;
  // Eight segments yield nine points, the last repeating the first so that the circle closes on
  // its own points.
  line.SetCircle(2, 8);
  ASSERT_EQ(line.PositionCount(), 9);
  EXPECT_NEAR(Vector3::Distance(line.GetPosition(0), line.GetPosition(8)), 0, 1e-5);
  world.Frame();
  for (const LineVertex& v : rec->views.at(0).lineVertices) {
    // Distance in the xz plane from the ring's centre, which the transform moved to x = 5. The
    // tolerance of 0.2 leaves room for the ribbon's width on either side of the radius 2.
    float dx = v.position[0] - 5, dz = v.position[2];
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 2, 0.2);
  }
}

TEST_F(RenderFixture, SettingsLightAndSkyTintReachThePacket) {
  auto& s = world.CreateObject("S").AddComponent<RenderSettings>();
  s.fog = true;
  s.fogColor = Color::Red();
  s.fogStartDistance = 5;
  s.fogEndDistance = 50;
  s.ambientLight = {0.1f, 0.2f, 0.3f, 1};
  s.SetSkyTint({0.5f, 0.5f, 0.5f, 1});
  SceneObject& sun = world.CreateObject("Sun");
  sun.GetTransform().SetEulerAngles({90, 0, 0});  // straight down
  auto& l = sun.AddComponent<Light>();
  l.color = {1, 0.5f, 0.5f, 1};
  l.intensity = 2;
  world.Frame();
  const ViewPacket& v = rec->views.at(0);
  EXPECT_TRUE(v.fog);
  EXPECT_FLOAT_EQ(v.fogStart, 5);
  EXPECT_FLOAT_EQ(v.fogEnd, 50);
  EXPECT_FLOAT_EQ(v.ambient.b, 0.3f);
  EXPECT_TRUE(v.hasLight);
  EXPECT_NEAR(v.lightDirection.y, -1, 1e-5);
  // Colour times intensity, not clamped to 1: red 1 * 2 = 2, green 0.5 * 2 = 1.
  EXPECT_FLOAT_EQ(v.lightColor.r, 2);
  EXPECT_FLOAT_EQ(v.lightColor.g, 1);
  EXPECT_NEAR(v.skyZenith.b, RenderSettings::kSkyZenith.b * 0.5f, 1e-5);
  l.SetEnabled(false);
  world.Frame();
  EXPECT_FALSE(rec->views.at(0).hasLight);
}

TEST_F(RenderFixture, ScreenshotsNeedPixelsAndAPngPath) {
  std::string error;
  EXPECT_FALSE(rs->SaveScreenshot("shot.png", &error));
  EXPECT_NE(error.find("nothing has been rendered"), std::string::npos);
  world.Frame();
  EXPECT_FALSE(rs->SaveScreenshot("shot.txt", &error));
  EXPECT_NE(error.find(".png"), std::string::npos);
  // A frame is rendered and the path ends in .png, so the refusal that is left is the one about
  // the backend.
  RenderSystem headless;  // null backend
  World w2;
  headless.Render(w2);
  EXPECT_FALSE(headless.SaveScreenshot("x.png", &error));
  EXPECT_NE(error.find("null renderer"), std::string::npos);
}

TEST_F(RenderFixture, TextureNamesCannotLeaveTheContentFolder) {
  LogCapture log;
  for (const char* bad : {"../secret.png", "/etc/passwd", "a\\b.png", "x;rm.png", ""}) {
    EXPECT_EQ(rs->FindTexture(world, bad), nullptr) << bad;
  }
  EXPECT_TRUE(log.Contains("refused", LogLevel::Error));
  // The same refusal reached through a material during drawing: the box still counts as an
  // instance.
  Add("box", Color::White(), {0, 0, 0}).material.texture = "../../outside.png";
  world.Frame();  // drawn untextured, no crash
  EXPECT_EQ(rs->LastFrameStats().instances, 1);
}

// Checks the loaded component fields directly; no render system is added and no frame is run. The
// type names are registered before the scene that uses them is loaded.
TEST(RenderContent, ComponentsLoadFromSceneJson) {
  RegisterRenderTypes();
  World world;
  world.Content().AddSceneJson("s", Json::parse(R"({"objects": [
    {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera", "fields": {"fieldOfView": 45, "clearFlags": 2,
        "backgroundColor": "#102030"}}]},
    {"name": "T", "components": [{"type": "TerrainMesh", "fields": {"resolution": 5, "size": 8, "height": 2,
        "colors": [{"height": 0, "color": "#00FF00"}]}}]},
    {"name": "B", "components": [{"type": "MeshRenderer", "fields": {"mesh": "sphere",
        "material": {"color": [1, 0, 0], "unlit": true, "colors": [{"name": "_Tint", "value": [0, 1, 0]}]}}}]},
    {"name": "L", "components": [{"type": "LineRenderer"}, {"type": "LineCircle", "fields": {"radius": 3, "segments": 12}}]},
    {"name": "Sun", "components": [{"type": "Light", "fields": {"intensity": 0.5}}]},
    {"name": "Look", "components": [{"type": "RenderSettings", "fields": {"fog": true, "fogEndDistance": 99}}]}
  ]})"));
  std::string error;
  ASSERT_TRUE(world.LoadScene("s", &error)) << error;
  Camera* cam = Camera::Main(world);
  ASSERT_NE(cam, nullptr);
  EXPECT_FLOAT_EQ(cam->fieldOfView, 45);
  EXPECT_EQ(cam->clearFlags, CameraClearFlags::SolidColor);
  // The scene gives T only a TerrainMesh, so the MeshRenderer found here comes from loading that
  // component.
  auto* terrain = world.FindByName("T")->GetComponent<MeshRenderer>();
  ASSERT_NE(terrain, nullptr);
  ASSERT_NE(terrain->GetMesh(), nullptr);
  // Resolution 5 means 5 points a side, hence 4 by 4 cells of 2 triangles, 32 in all.
  EXPECT_EQ(terrain->GetMesh()->TriangleCount(), 4u * 4u * 2u);
  auto* ball = world.FindByName("B")->GetComponent<MeshRenderer>();
  // Compares pointers: the renderer has to use the same mesh object that PrimitiveMesh::Get
  // returns, not an equal copy.
  EXPECT_EQ(ball->GetMesh(), PrimitiveMesh::Get("sphere"));
  EXPECT_EQ(ball->material.GetColor("_Tint").g, 1);
  // LineCircle fills the LineRenderer on its own object: 12 segments plus the closing point make
  // 13.
  EXPECT_EQ(world.FindByName("L")->GetComponent<LineRenderer>()->PositionCount(), 13);
  EXPECT_TRUE(RenderSettings::Active(world)->fog);
  EXPECT_FLOAT_EQ(RenderSettings::Active(world)->fogEndDistance, 99);

  // Text where a number belongs fails the load, and the error names the field.
  world.Content().AddSceneJson("bad", Json::parse(R"({"objects": [
    {"name": "Cam", "components": [{"type": "Camera", "fields": {"fieldOfView": "wide"}}]}]})"));
  EXPECT_FALSE(world.LoadScene("bad", &error));
  EXPECT_NE(error.find("fieldOfView"), std::string::npos);
}

}  // namespace
}  // namespace vk
