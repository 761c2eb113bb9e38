// Camera projections: world -> viewport -> ray round trips, screen rectangles, the main camera.
#include <gtest/gtest.h>

#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"

namespace vk {
namespace {

// Each test gets its own world with one camera that is both pitched and yawed, so an error that
// cancels out for an axis-aligned camera still shows.
class CameraFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The screen size is static state outside the world, so it is set before every test; the pixel
    // numbers expected further down depend on 1280x720.
    Screen::Set(1280, 720);
    SceneObject& o = world.CreateObject("Cam");
    o.GetTransform().SetPosition({1, 2, -10});
    o.GetTransform().SetEulerAngles({10, 20, 0});
    cam = &o.AddComponent<Camera>();
  }
  World world;
  Camera* cam = nullptr;
};

TEST_F(CameraFixture, PointStraightAheadIsTheViewportCentreAtItsDistance) {
  Vector3 ahead = cam->GetTransform().Position() + cam->GetTransform().Forward() * 7;
  Vector3 v = cam->WorldToViewportPoint(ahead);
  EXPECT_NEAR(v.x, 0.5f, 1e-4);
  EXPECT_NEAR(v.y, 0.5f, 1e-4);
  EXPECT_NEAR(v.z, 7, 1e-4);
  // Right of the camera is right on screen, above is up, behind has negative depth.
  const Transform& t = cam->GetTransform();
  EXPECT_GT(cam->WorldToViewportPoint(ahead + t.Right()).x, 0.5f);
  EXPECT_GT(cam->WorldToViewportPoint(ahead + t.Up()).y, 0.5f);
  EXPECT_LT(cam->WorldToViewportPoint(t.Position() - t.Forward() * 3).z, 0);
}

TEST_F(CameraFixture, ViewportRaysPassThroughTheProjectedPoints) {
  const Vector3 points[] = {{0, 0, 0}, {5, -3, 20}, {-8, 6, 4}, {1, 2, 100}};
  for (const Vector3& p : points) {
    Vector3 v = cam->WorldToViewportPoint(p);
    ASSERT_GT(v.z, 0) << "test point must lie in front of the camera";
    Ray r = cam->ViewportPointToRay(v);
    Vector3 toP = p - r.origin;
    // This projects the point onto the ray to get the nearest spot on it. It holds only if
    // direction has unit length, and it works wherever along the line the origin lies.
    Vector3 closest = r.origin + r.direction * Vector3::Dot(toP, r.direction);
    // The tolerance grows with depth because float error does: at depth 99 it allows 0.1 units.
    EXPECT_LT(Vector3::Distance(closest, p), 1e-3f * (1 + v.z)) << p.x << "," << p.y << "," << p.z;
    EXPECT_LT(Vector3::Distance(cam->ViewportToWorldPoint(v), p), 1e-3f * (1 + v.z));
  }
}

TEST_F(CameraFixture, ScreenPointsFollowTheCameraRectangle) {
  // The rectangle holds x, y, width and height as fractions of the screen, with y counted from the
  // bottom. That gives 0.5 * 1280 = 640 and 0.5 * 720 = 360, so the centre is at 640 + 320 = 960
  // and 0 + 180 = 180.
  cam->rect = {0.5f, 0, 0.5f, 0.5f};  // lower-right quarter
  Vector4 px = cam->PixelRect();
  EXPECT_FLOAT_EQ(px.x, 640);
  EXPECT_FLOAT_EQ(px.y, 0);
  EXPECT_FLOAT_EQ(px.z, 640);
  EXPECT_FLOAT_EQ(px.w, 360);
  Vector3 ahead = cam->GetTransform().Position() + cam->GetTransform().Forward() * 5;
  Vector3 s = cam->WorldToScreenPoint(ahead);
  EXPECT_NEAR(s.x, 960, 0.01);
  EXPECT_NEAR(s.y, 180, 0.01);
  Ray r = cam->ScreenPointToRay({960, 180, 0});
  EXPECT_GT(Vector3::Dot(r.direction, cam->GetTransform().Forward()), 0.9999f);
}

// The point keeps its place above the view axis, so a wider angle pulls it towards the centre at
// 0.5 without crossing it.
TEST_F(CameraFixture, FieldOfViewWidensTheView) {
  Vector3 p = cam->GetTransform().Position() + cam->GetTransform().Forward() * 10 + cam->GetTransform().Up() * 3;
  cam->fieldOfView = 30;
  float narrow = cam->WorldToViewportPoint(p).y;
  cam->fieldOfView = 90;
  float wide = cam->WorldToViewportPoint(p).y;
  EXPECT_GT(narrow, wide);
  EXPECT_GT(wide, 0.5f);
}

// A NaN angle, clip planes in the wrong order and a rectangle without area would each spread NaN
// or infinity through a plain projection. Only finiteness is required here, not a particular
// result.
TEST_F(CameraFixture, HostileValuesKeepTheMathsFinite) {
  cam->fieldOfView = std::numeric_limits<float>::quiet_NaN();
  cam->nearClipPlane = -5;
  cam->farClipPlane = -10;
  cam->rect = {2, 2, -1, 0};
  Vector3 v = cam->WorldToViewportPoint({0, 0, 0});
  EXPECT_TRUE(v.IsFinite());
  EXPECT_TRUE(cam->ViewportPointToRay({0.5f, 0.5f, 0}).direction.IsFinite());
}

TEST(CameraMain, IsTheFirstEnabledCameraTaggedMainCamera) {
  World world;
  EXPECT_EQ(Camera::Main(world), nullptr);
  SceneObject& untagged = world.CreateObject("A");
  untagged.AddComponent<Camera>();
  SceneObject& first = world.CreateObject("B");
  first.SetTag("MainCamera");
  Camera& b = first.AddComponent<Camera>();
  SceneObject& second = world.CreateObject("C");
  second.SetTag("MainCamera");
  Camera& c = second.AddComponent<Camera>();
  EXPECT_EQ(Camera::Main(world), &b);
  // Disabling the component and, below, deactivating the whole object must both take a camera out
  // of the search. The untagged camera is never a fallback, so the last result is null.
  b.SetEnabled(false);
  EXPECT_EQ(Camera::Main(world), &c);
  second.SetActive(false);
  EXPECT_EQ(Camera::Main(world), nullptr);
}

TEST(CameraOrder, SortsByDepthAndKeepsCreationOrderForTies) {
  World world;
  // The explicit reference return type matters: a deduced one would return by value, and the
  // addresses compared below would not be those of the world's cameras.
  auto add = [&](const char* n, float depth) -> Camera& {
    Camera& c = world.CreateObject(n).AddComponent<Camera>();
    c.depth = depth;
    return c;
  };
  Camera& a = add("a", 1);
  Camera& b = add("b", -1);
  Camera& c = add("c", 1);
  Camera& d = add("d", 0);
  d.SetEnabled(false);
  std::vector<Camera*> order = Camera::AllInDrawOrder(world);
  // This has to be an ASSERT, since the lines below index the vector. The disabled camera d is
  // left out, and a stays ahead of c at equal depth 1.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], &b);
  EXPECT_EQ(order[1], &a);
  EXPECT_EQ(order[2], &c);
}

}  // namespace
}  // namespace vk
