/*
 * Checks the 4x4 matrix and fixes the conventions that other code depends on: column-major
 * storage, column vectors multiplied from the right, and a view space that looks along +z.
 * Transforms are compared with results worked out by hand or by quaternion, within a float
 * tolerance. Projections are checked through the point multiply that divides by w, and inverses by
 * multiplying back to the identity.
 */
#include <gtest/gtest.h>

#include "platform/math/MathOstream.h"
#include "platform/math/Matrix4x4.h"
#include "tests/math/MathExpect.h"

namespace vk {
namespace {

using test::ExpectNear;

// Compares each element with a tolerance, because products of inverses pick up float rounding. A
// failure prints the whole matrix.
void ExpectNearIdentity(const Matrix4x4& m, float tol = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m(r, c), r == c ? 1.0f : 0.0f, tol) << m;
}

TEST(Matrix4x4, StorageIsColumnMajorWithRowColAccess) {
  Matrix4x4 t = Matrix4x4::Translate({1, 2, 3});
  // Element (row, col) is stored at col * 4 + row, so the translation in column 3 fills indices 12
  // to 14.
  EXPECT_EQ(t.m[12], 1);
  EXPECT_EQ(t.m[13], 2);
  EXPECT_EQ(t.m[14], 3);
  EXPECT_EQ(t(0, 3), 1);
  EXPECT_EQ(t(2, 3), 3);
  EXPECT_EQ(t.GetColumn(3), (Vector4{1, 2, 3, 1}));
  EXPECT_EQ(t.GetRow(0), (Vector4{1, 0, 0, 1}));
  Matrix4x4 m;
  m(1, 2) = 7;
  EXPECT_EQ(m.m[2 * 4 + 1], 7);
  EXPECT_EQ(m.Transpose()(2, 1), 7);
  m.SetRow(3, {4, 5, 6, 7});
  EXPECT_EQ(m.GetRow(3), (Vector4{4, 5, 6, 7}));
  // Column 0 overlaps the row set above at (3, 0), where 6 now replaces 4; that's why the row is
  // checked before this call.
  m.SetColumn(0, {9, 8, 7, 6});
  EXPECT_EQ(m.GetColumn(0), (Vector4{9, 8, 7, 6}));
  EXPECT_TRUE(Matrix4x4{}.ExactlyEquals(Matrix4x4::Identity()));
}

// The expected value is t + q * (s * p), built without any matrix. For (1, 0, 0) the scale gives
// (2, 0, 0), which is then rotated and moved. Uneven scale factors and a rotation about three axes
// make a wrong order show up.
TEST(Matrix4x4, TrsScalesThenRotatesThenTranslates) {
  const Vector3 t{5, -1, 2}, s{2, 3, 4};
  const Quaternion q = Quaternion::Euler(20, 130, -40);
  Matrix4x4 trs = Matrix4x4::TRS(t, q, s);
  Matrix4x4 product = Matrix4x4::Translate(t) * Matrix4x4::Rotate(q) * Matrix4x4::Scale(s);
  const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {0.5f, -2, 3}};
  for (Vector3 p : points) {
    Vector3 expected = t + q * Vector3::Scale(s, p);
    ExpectNear(trs.MultiplyPoint3x4(p), expected);
    ExpectNear(trs.MultiplyPoint(p), expected);
    ExpectNear(product.MultiplyPoint(p), expected);
    ExpectNear(trs.MultiplyVector(p), q * Vector3::Scale(s, p));  // no translation
  }
  Vector4 h = trs * Vector4{1, 0, 0, 1};
  ExpectNear(h.XYZ(), t + q * Vector3{2, 0, 0});
  EXPECT_FLOAT_EQ(h.w, 1.0f);
}

TEST(Matrix4x4, InverseOfGeneralMatrices) {
  // The three cases cover uneven scale, a projection whose last row isn't 0, 0, 0, 1, and a
  // mirrored view with a negative determinant. An inverse that assumes a plain rigid transform
  // would fail on them.
  const Matrix4x4 cases[] = {
      Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 0.5f, 3}),
      Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.1f, 500),
      Matrix4x4::LookAt({3, 4, -5}, {0, 1, 0}) * Matrix4x4::Scale({1, -1, 1}),
  };
  for (const Matrix4x4& m : cases) {
    Matrix4x4 inv = m.Inverse();
    // Both orders are checked, and the tolerance is wider than the helper's default.
    ExpectNearIdentity(m * inv, 1e-4f);
    ExpectNearIdentity(inv * m, 1e-4f);
  }
  Matrix4x4 trs = cases[0];
  Vector3 p{7, -3, 2};
  ExpectNear(trs.Inverse().MultiplyPoint(trs.MultiplyPoint(p)), p);
  EXPECT_NEAR(Matrix4x4::Scale({2, 3, 4}).Determinant(), 24.0f, 1e-5f);
  // Singular: a zero scale axis has no inverse.
  Matrix4x4 singular = Matrix4x4::Scale({1, 0, 1});
  EXPECT_EQ(singular.Determinant(), 0.0f);
  // The zero matrix stands for "no inverse", so a caller gets finite numbers instead of a division
  // by zero.
  EXPECT_TRUE(singular.Inverse().ExactlyEquals(Matrix4x4::ZeroMatrix()));
}

TEST(Matrix4x4, PerspectiveLooksDownPlusZIntoGlClipSpace) {
  const float n = 0.5f, f = 100.0f;
  // A vertical field of 90 degrees makes the half height equal to the distance, since tan 45 = 1.
  // Aspect 2 doubles the half width, so at z = 10 the edges are y = 10 and x = 20.
  Matrix4x4 p = Matrix4x4::Perspective(90, 2.0f, n, f);
  struct Case {
    Vector3 view, ndc;
  };
  const Case cases[] = {
      {{0, 0, n}, {0, 0, -1}},       // near plane → depth -1
      {{0, 0, f}, {0, 0, 1}},        // far plane → depth +1
      {{0, 10, 10}, {0, 1, 0}},      // top edge of a 90 degree vertical fov
      {{20, 0, 10}, {1, 0, 0}},      // right edge with aspect 2
      {{-20, -10, 10}, {-1, -1, 0}}, // bottom-left
  };
  for (const auto& c : cases) {
    Vector3 ndc = p.MultiplyPoint(c.view);
    EXPECT_NEAR(ndc.x, c.ndc.x, 1e-4f) << c.view;
    EXPECT_NEAR(ndc.y, c.ndc.y, 1e-4f) << c.view;
    // A 0 in the table means that depth isn't checked. Depth isn't linear: at z = 10 it is already
    // about 0.91.
    if (c.ndc.z != 0) {
      EXPECT_NEAR(ndc.z, c.ndc.z, 1e-4f) << c.view;
    }
  }
  // Depth grows with distance; a point behind the camera has negative clip w.
  EXPECT_LT(p.MultiplyPoint({0, 0, 2}).z, p.MultiplyPoint({0, 0, 20}).z);
  EXPECT_LT((p * Vector4{0, 0, -5, 1}).w, 0.0f);
}

TEST(Matrix4x4, OrthoMapsTheBoxToTheUnitCube) {
  Matrix4x4 o = Matrix4x4::Ortho(-4, 4, -2, 2, 1, 11);
  ExpectNear(o.MultiplyPoint({-4, -2, 1}), {-1, -1, -1});
  ExpectNear(o.MultiplyPoint({4, 2, 11}), {1, 1, 1});
  // Depth is linear here, unlike in the perspective case: z = 6 is halfway between 1 and 11 and
  // maps to 0.
  ExpectNear(o.MultiplyPoint({0, 0, 6}), {0, 0, 0});
}

TEST(Matrix4x4, LookAtPutsTheTargetOnViewPlusZ) {
  struct Case {
    Vector3 eye, target;
  };
  const Case cases[] = {{{0, 0, -10}, {0, 0, 0}}, {{10, 0, 0}, {0, 0, 0}}, {{3, 4, -5}, {1, 1, 1}}};
  for (const auto& c : cases) {
    Matrix4x4 v = Matrix4x4::LookAt(c.eye, c.target);
    // The eye becomes the view origin and the target lands on +z at its true distance, so the view
    // neither scales nor mirrors.
    ExpectNear(v.MultiplyPoint(c.eye), Vector3::Zero());
    ExpectNear(v.MultiplyPoint(c.target), {0, 0, Vector3::Distance(c.eye, c.target)});
    // World up stays in the upper half of the view.
    EXPECT_GT(v.MultiplyVector(Vector3::Up()).y, 0.0f);
  }
  // Camera at -z looking at the origin: world +x is on the right of the picture.
  ExpectNear(Matrix4x4::LookAt({0, 0, -10}, {0, 0, 0}).MultiplyVector(Vector3::Right()), Vector3::Right());
  // Looking straight down with the default up still gives a finite, invertible matrix.
  Matrix4x4 down = Matrix4x4::LookAt({0, 10, 0}, {0, 0, 0});
  ExpectNear(down.MultiplyPoint({0, 0, 0}), {0, 0, 10});
  // Up is parallel to the view direction here, so their cross product is zero and can't supply a
  // right axis. A determinant of 1 shows that the substitute axes still form a proper rotation.
  EXPECT_NEAR(down.Determinant(), 1.0f, 1e-4f);
}

// The matrix is the identity except for w = 2, so (2, 4, 6) becomes (1, 2, 3) with the divide and
// stays unchanged without it. The 3x4 form therefore suits only matrices whose last row is 0, 0,
// 0, 1.
TEST(Matrix4x4, MultiplyPointDividesByWButMultiplyPoint3x4DoesNot) {
  Matrix4x4 m;
  m(3, 3) = 2;  // w = 2 for every point
  ExpectNear(m.MultiplyPoint({2, 4, 6}), {1, 2, 3});
  ExpectNear(m.MultiplyPoint3x4({2, 4, 6}), {2, 4, 6});
}

}  // namespace
}  // namespace vk
