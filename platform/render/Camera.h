#pragma once
// A view into the world. Every enabled camera renders each frame, in order of `depth` (lower first,
// ties in creation order), into its viewport rectangle; `clearFlags` says what it clears first.
//
// Coordinates:
//  - viewport: (0, 0) lower left to (1, 1) upper right of the camera's rectangle; z = distance in
//    front of the camera along its forward axis (negative behind it);
//  - screen: pixels, (0, 0) lower left of the whole screen (Screen::Width/Height).
// The main camera is the first enabled camera (creation order) on an object tagged "MainCamera".
#include <vector>

#include "platform/core/TypeBuilder.h"
#include "platform/math/Color.h"
#include "platform/math/Matrix4x4.h"
#include "platform/math/Ray.h"
#include "platform/math/Vector4.h"

namespace vk {

class World;

enum class CameraClearFlags : int { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Component {
  VK_COMPONENT(Camera, Component)
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = 0;
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
  Vector4 rect{0, 0, 1, 1};  // x, y, width, height as fractions of the screen

  // The camera's pixel rectangle on a screen of the given size (x, y, width, height).
  Vector4 PixelRect(int screenWidth, int screenHeight) const;
  Vector4 PixelRect() const;
  float Aspect() const;

  Matrix4x4 WorldToCameraMatrix() const;  // view matrix (scale ignored)
  Matrix4x4 ProjectionMatrix() const;     // for the current screen size
  Matrix4x4 ProjectionMatrix(float aspect) const;

  Vector3 WorldToViewportPoint(const Vector3& world) const;
  Vector3 WorldToScreenPoint(const Vector3& world) const;
  // Point at viewport (x, y) and distance z in front of the camera.
  Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
  // Ray from the camera through viewport point (x, y); origin on the near plane.
  Ray ViewportPointToRay(const Vector3& viewport) const;
  Ray ScreenPointToRay(const Vector3& screen) const;

  // The main camera of the current world, or null.
  static Camera* Main();
  static Camera* Main(World& world);
  // Every enabled camera of the world in drawing order.
  static std::vector<Camera*> AllInDrawOrder(World& world);

  static void Reflect(TypeBuilder<Camera>& t) {
    t.Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("depth", &Camera::depth)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("rect", &Camera::rect);
  }
};

}  // namespace vk
