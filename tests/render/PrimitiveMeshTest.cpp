// Generated meshes: every triangle faces along its normals (so back-face culling keeps the outside),
// sizes match the conventions, terrains are deterministic and sample where their vertices are.
#include <gtest/gtest.h>

#include "platform/render/PrimitiveMesh.h"

namespace vk {
namespace {

struct ShapeCase {
  const char* name;
  Vector3 size;  // expected bounds size
};

// Each ShapeCase runs as a test of its own, so one bad shape does not hide the results of the
// others.
class PrimitiveShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PrimitiveShapes, AreFrontFacingOutwardWithUnitNormalsAndExpectedSize) {
  MeshPtr m = PrimitiveMesh::Get(GetParam().name);
  ASSERT_NE(m, nullptr);
  // These checks are ASSERTs because the loop below reads indices in threes and uses them on the
  // vertex array without looking again.
  ASSERT_EQ(m->indices.size() % 3, 0u);
  ASSERT_GT(m->TriangleCount(), 0u);
  for (uint32_t i : m->indices) ASSERT_LT(i, m->vertices.size());
  Vector3 centre = m->LocalBounds().center;
  for (size_t t = 0; t < m->indices.size(); t += 3) {
    const MeshVertex& a = m->vertices[m->indices[t]];
    const MeshVertex& b = m->vertices[m->indices[t + 1]];
    const MeshVertex& c = m->vertices[m->indices[t + 2]];
    // The cross product gives the side the winding faces: edges (0,0,1) and (1,0,0) give (0,1,0),
    // which is up, and swapping them gives down. Summing the three normals allows for curved
    // shapes, whose vertex normals differ from the face.
    Vector3 face = Vector3::Cross(b.position - a.position, c.position - a.position);
    ASSERT_GT(Vector3::Dot(face, a.normal + b.normal + c.normal), 0) << "triangle " << t / 3 << " is wound backwards";
    // Closed convex shapes: the face points away from the centre.
    if (std::string(GetParam().name) != "plane" && std::string(GetParam().name) != "quad") {
      // Plane and quad are skipped because their centre lies in their own surface, where this
      // product is about zero and rounding could give it either sign.
      ASSERT_GE(Vector3::Dot(face, (a.position + b.position + c.position) / 3 - centre), 0);
    }
  }
  for (const MeshVertex& v : m->vertices) EXPECT_NEAR(v.normal.Magnitude(), 1, 1e-4);
  Vector3 size = m->LocalBounds().Size();
  EXPECT_NEAR(size.x, GetParam().size.x, 1e-4);
  EXPECT_NEAR(size.y, GetParam().size.y, 1e-4);
  EXPECT_NEAR(size.z, GetParam().size.z, 1e-4);
}

// The lambda names each test after its shape. gtest needs these names to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Stock, PrimitiveShapes,
                         ::testing::Values(ShapeCase{"box", {1, 1, 1}}, ShapeCase{"sphere", {1, 1, 1}},
                                           ShapeCase{"capsule", {1, 2, 1}}, ShapeCase{"cylinder", {1, 2, 1}},
                                           ShapeCase{"plane", {10, 0, 10}}, ShapeCase{"quad", {1, 1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrimitiveNames, AreCaseInsensitiveAndUnknownNamesGiveNull) {
  // The comparison is between pointers, not mesh contents, so repeated lookups of a shape must
  // return the same shared mesh.
  EXPECT_EQ(PrimitiveMesh::Get("Box"), PrimitiveMesh::Get(PrimitiveType::Box));
  EXPECT_EQ(PrimitiveMesh::Get("CAPSULE"), PrimitiveMesh::Get(PrimitiveType::Capsule));
  EXPECT_EQ(PrimitiveMesh::Get("teapot"), nullptr);
  EXPECT_EQ(PrimitiveMesh::Get(""), nullptr);
}

TEST(Terrain, HeightsAreDeterministicPerSeedAndInRange) {
  auto a = PrimitiveMesh::NoiseHeights(42, 33);
  auto b = PrimitiveMesh::NoiseHeights(42, 33);
  auto c = PrimitiveMesh::NoiseHeights(43, 33);
  ASSERT_EQ(a.size(), 33u * 33u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  for (float h : a) {
    EXPECT_GE(h, 0);
    EXPECT_LE(h, 1);
  }
}

// Nine samples per side make 8 x 8 cells of two triangles each. Both shading modes must give this
// count, but only the smooth one is checked for height and colour at its vertices.
TEST(Terrain, MeshFollowsHeightsFacesUpAndTakesColoursByHeight) {
  for (bool flat : {true, false}) {
    TerrainDesc d;
    d.resolution = 9;
    d.size = 16;
    d.height = 4;
    d.heights = PrimitiveMesh::NoiseHeights(5, d.resolution);
    d.colors = {{0, Color::Blue()}, {4, Color::White()}};
    d.flatShaded = flat;
    MeshPtr m = PrimitiveMesh::Terrain(d);
    EXPECT_EQ(m->TriangleCount(), 8u * 8u * 2u);
    for (const MeshVertex& v : m->vertices) {
      EXPECT_GT(v.normal.y, 0);
      EXPECT_GE(v.position.x, 0);
      EXPECT_LE(v.position.x, 16);
      if (!flat) {
        // Smooth terrains have one vertex per sample: it sits exactly at the sampled height.
        EXPECT_NEAR(v.position.y, PrimitiveMesh::SampleHeight(d, v.position.x, v.position.z), 1e-4);
        // Blue at height 0 blends to white at height 4, so red rises with height while blue stays
        // at 1. At height 1, red is 0.25.
        float t = v.position.y / 4;
        EXPECT_NEAR(v.color.r, t, 0.02);
        EXPECT_NEAR(v.color.b, 1, 0.02);
      }
    }
    for (size_t t = 0; t < m->indices.size(); t += 3) {
      const MeshVertex& a = m->vertices[m->indices[t]];
      const MeshVertex& b = m->vertices[m->indices[t + 1]];
      const MeshVertex& c = m->vertices[m->indices[t + 2]];
      EXPECT_GT(Vector3::Cross(b.position - a.position, c.position - a.position).y, 0);
    }
  }
}

TEST(Terrain, SamplingClampsOutsideAndSurvivesBadDescriptions) {
  TerrainDesc d;
  d.resolution = 3;
  d.size = 2;
  d.height = 10;
  // Only the middle of the 3 x 3 samples is raised. Samples are 1 unit apart, so (1, 1) gives 1 *
  // 10 = 10, and x = 0.5 lies halfway between 0 and 10, giving 5. Points far outside take the
  // nearest edge sample, here 0.
  d.heights = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_NEAR(PrimitiveMesh::SampleHeight(d, 1, 1), 10, 1e-4);
  EXPECT_NEAR(PrimitiveMesh::SampleHeight(d, 0.5f, 1), 5, 1e-4);
  EXPECT_NEAR(PrimitiveMesh::SampleHeight(d, -100, -100), 0, 1e-4);
  d.heights.resize(4);  // wrong count: flat, no crash
  EXPECT_EQ(PrimitiveMesh::SampleHeight(d, 1, 1), 0);
  // Even with 4 heights where 9 are needed, the terrain still has triangles, so callers get a mesh
  // they can draw.
  EXPECT_GT(PrimitiveMesh::Terrain(d)->TriangleCount(), 0u);
}

}  // namespace
}  // namespace vk
