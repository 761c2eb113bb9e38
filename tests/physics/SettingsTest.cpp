// Physics settings files and the height grid shared with the renderer.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/physics/HeightfieldData.h"
#include "platform/physics/PhysicsSettings.h"

using namespace vk;

namespace {

// Layers can be given by name or by number, even within one pair, and a number needs no entry
// under "layers": 31 and 30 are used here without a name.
TEST(PhysicsSettingsTest, ReadsLayersMatrixAndOptions) {
  PhysicsSettings s;
  std::string error;
  ASSERT_TRUE(PhysicsSettings::FromJson(nlohmann::json::parse(R"({
    "gravity": [0, -20, 0],
    "layers": {"0": "Default", "2": "IgnoreRaycast", "8": "Ground", "9": "Hitbox", "10": "Character"},
    "ignoreCollisions": [["Hitbox", "Character"], [9, 9], ["Ground", 31]],
    "raycastIgnoreLayers": ["IgnoreRaycast", 30],
    "queriesHitTriggers": false,
    "solverIterations": 20,
    "sleepLinearVelocity": 0.2,
    "sleepAngularVelocity": 0.3,
    "contactDistance": 0.02
  })"), s, &error)) << error;
  EXPECT_EQ(s.gravity, (Vector3{0, -20, 0}));
  EXPECT_EQ(s.LayerIndex("Hitbox"), 9);
  EXPECT_EQ(s.LayerIndex("Nope"), -1);
  EXPECT_FALSE(s.LayersCollide(9, 10));
  EXPECT_FALSE(s.LayersCollide(10, 9));  // symmetric
  EXPECT_FALSE(s.LayersCollide(9, 9));
  EXPECT_FALSE(s.LayersCollide(31, 8));
  // Ignoring works per pair, not per layer: 8 and 9 each appear in an ignored pair, but not in one
  // together, so they still collide. Pairs that are not listed, such as 0 with itself, collide by
  // default.
  EXPECT_TRUE(s.LayersCollide(8, 9));
  EXPECT_TRUE(s.LayersCollide(0, 0));
  // The mask starts with all 32 bits set and loses one bit per ignored layer, layer 2 found
  // through its name and layer 30 given directly, which leaves 0xBFFFFFFB.
  EXPECT_EQ(s.DefaultQueryMask(), ~((1u << 2) | (1u << 30)));
  EXPECT_EQ(s.MaskOf({"Ground", "Character"}), (1u << 8) | (1u << 10));
  EXPECT_FALSE(s.queriesHitTriggers);
  EXPECT_EQ(s.solverIterations, 20);
  EXPECT_FLOAT_EQ(s.contactDistance, 0.02f);
  // Written back out and read again, nothing changes.
  PhysicsSettings again;
  // The target starts from defaults, so a layer name or ignored pair that ToJson left out would
  // show up as a difference below.
  ASSERT_TRUE(PhysicsSettings::FromJson(s.ToJson(), again, &error)) << error;
  EXPECT_EQ(again.collisionMatrix, s.collisionMatrix);
  EXPECT_EQ(again.layerNames, s.layerNames);
  EXPECT_EQ(again.raycastIgnoreLayers, s.raycastIgnoreLayers);
}

// Each case holds one mistake and looks for a fragment of the message, so rewording an error in
// the loader can fail this test. The misspelt "gravty" shows that unknown keys are refused, not
// skipped.
TEST(PhysicsSettingsTest, RejectsBadFilesWithAReason) {
  struct Case {
    const char* json;
    const char* reason;
  };
  const Case cases[] = {
      {R"([1, 2])", "JSON object"},
      {R"({"gravity": [0, -9.81]})", "gravity"},
      {R"({"gravity": [0, "down", 0]})", "gravity"},
      {R"({"layers": {"32": "Far"}})", "0..31"},
      {R"({"layers": {"x": "Odd"}})", "layer number"},
      {R"({"layers": {"3": "A", "4": "A"}})", "used twice"},
      {R"({"ignoreCollisions": [["Ghost", 1]]})", "unknown layer name"},
      {R"({"ignoreCollisions": [[1, 2, 3]]})", "[layer, layer]"},
      {R"({"ignoreCollisions": [[1, 40]]})", "outside 0..31"},
      {R"({"raycastIgnoreLayers": [true]})", "number or a layer name"},
      {R"({"solverIterations": 0})", "1..100"},
      {R"({"sleepLinearVelocity": -1})", "sleepLinearVelocity"},
      {R"({"queriesHitTriggers": "yes"})", "true or false"},
      {R"({"gravty": [0, -9.81, 0]})", "unknown key"},
  };
  for (const Case& c : cases) {
    PhysicsSettings s;
    // A marker value that a failed load must leave alone. Resetting the settings to defaults
    // first, or storing the 0 of the solverIterations case before checking it, would overwrite it.
    s.solverIterations = 77;
    std::string error;
    EXPECT_FALSE(PhysicsSettings::FromJson(nlohmann::json::parse(c.json), s, &error)) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " -> " << error;
    EXPECT_EQ(s.solverIterations, 77) << "left untouched: " << c.json;
  }
  std::string error;
  PhysicsSettings s;
  EXPECT_FALSE(PhysicsSettings::LoadFile("/nonexistent/physics.json", s, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(PhysicsSettingsTest, TheShippedSettingsFileLoads) {
  // The environment variable wins over the path compiled in; either one must name the directory
  // that contains content/settings.
  const char* root = std::getenv("VK_SOURCE_DIR");
  if (!root) root = VK_DEFAULT_SOURCE_DIR;
  PhysicsSettings s;
  std::string error;
  ASSERT_TRUE(PhysicsSettings::LoadFile(std::string(root) + "/content/settings/physics.json", s, &error)) << error;
  EXPECT_EQ(s.LayerIndex("Default"), 0);
  EXPECT_EQ(s.LayerIndex("Ground"), 8);
  // LayerIndex returns -1 for an unknown name, which is no valid shift count, so the settings file
  // has to name IgnoreRaycast for this line to work.
  EXPECT_EQ(s.DefaultQueryMask() & (1u << s.LayerIndex("IgnoreRaycast")), 0u);
  EXPECT_NEAR(s.gravity.y, -9.81f, 1e-4f);
}

TEST(HeightfieldDataTest, GeneratedTerrainIsDeterministicAndBounded) {
  HeightfieldData a = HeightfieldData::Generate(42, 65, 33, 2.0f, 2.0f, 15.0f, 16.0f, 4);
  HeightfieldData b = HeightfieldData::Generate(42, 65, 33, 2.0f, 2.0f, 15.0f, 16.0f, 4);
  // Differs from the two grids above in its first argument alone, so different heights can only
  // come from that.
  HeightfieldData c = HeightfieldData::Generate(43, 65, 33, 2.0f, 2.0f, 15.0f, 16.0f, 4);
  ASSERT_TRUE(a.IsValid());
  EXPECT_EQ(a.Heights(), b.Heights());
  EXPECT_NE(a.Heights(), c.Heights());
  EXPECT_EQ(a.Heights().size(), 65u * 33u);
  EXPECT_GE(a.MinHeight(), 0.0f);
  EXPECT_LE(a.MaxHeight(), 15.0f);
  // A flat grid would pass both bounds above; the required spread of 3 rules it out.
  EXPECT_GT(a.MaxHeight() - a.MinHeight(), 3.0f);
  // Size is measured between the outer samples, so it counts cells: (65 - 1) * 2 = 128 and (33 -
  // 1) * 2 = 64.
  EXPECT_EQ(a.Size(), (Vector2{128.0f, 64.0f}));
  // Interpolation hits the samples exactly and clamps outside the grid.
  EXPECT_FLOAT_EQ(a.HeightAt(6.0f, 10.0f), a.Height(3, 5));
  EXPECT_FLOAT_EQ(a.HeightAt(-50.0f, -50.0f), a.Height(0, 0));
  EXPECT_FLOAT_EQ(a.HeightAt(500.0f, 500.0f), a.Height(64, 32));
}

TEST(HeightfieldDataTest, SampleListsAreChecked) {
  struct Case {
    int sx, sz;
    float cell;
    std::vector<float> heights;
    const char* reason;
  };
  // Each case breaks one rule and keeps the rest: the 1 x 5 grid does have five samples, so only
  // its size can be refused.
  const Case cases[] = {
      {1, 5, 1.0f, {1, 2, 3, 4, 5}, "2 x 2"},
      {2, 2, 0.0f, {0, 0, 0, 0}, "positive"},
      {2, 2, 1.0f, {0, 0, 0}, "expected 2 x 2"},
      {2, 2, 1.0f, {0, std::nanf(""), 0, 0}, "not finite"},
  };
  for (const Case& c : cases) {
    HeightfieldData d;
    std::string error;
    EXPECT_FALSE(HeightfieldData::FromSamples(c.sx, c.sz, c.cell, c.cell, c.heights, d, &error)) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(d.IsValid());
  }
  HeightfieldData d;
  // The error pointer may be null. The samples run along x first, so these four lie on the plane h
  // = x + 2z.
  ASSERT_TRUE(HeightfieldData::FromSamples(2, 2, 1.0f, 1.0f, {0, 1, 2, 3}, d, nullptr));
  // At the centre the plane gives 0.5 + 2 * 0.5 = 1.5. Its slopes, 1 along x and 2 along z, give
  // the normal (-1, 1, -2) before scaling to unit length.
  EXPECT_FLOAT_EQ(d.HeightAt(0.5f, 0.5f), 1.5f);
  EXPECT_EQ(d.NormalAt(0.25f, 0.25f), (Vector3{-1, 1, -2}.Normalized()));
}

}  // namespace
