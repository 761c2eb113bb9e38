#pragma once
// Worlds for the navigation tests: physics, the nav system, one 0.02 s frame (and fixed step) per
// Frame(), and either the shipped scene "nav_test" copied into a private content folder (so a test
// may write, damage or delete its mesh file) or geometry built in code.
//
// nav_test: 40 × 40 m ground (top at y 0); a thin 3 m wall at x 0 from z -8 to 8; a 6 × 6 × 2 m
// block centred on (10, 10); at x -12 eight 0.15 m steps up to a 1.2 m landing (z -6 .. 0.2) and a
// 15° ramp back down to the ground at z 4.68.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavSystem.h"
#include "platform/nav/RegisterNavTypes.h"
#include "platform/input/RegisterInputTypes.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/RegisterPhysicsTypes.h"
#include "platform/render/RegisterRenderTypes.h"
#include "platform/time/Clock.h"

namespace vk::test {

constexpr float kFrame = 0.02f;
// The wall and the block of nav_test (see above).
inline const Vector3 kWallCenter{0, 1.5f, 0}, kWallSize{0.4f, 3, 16};
inline const Vector3 kBlockCenter{10, 1, 10}, kBlockSize{6, 2, 6};

inline std::string SourceContent() {
  const char* src = std::getenv("VK_SOURCE_DIR");
  return std::string(src ? src : ".") + "/content";
}

// A fresh folder holding content/scenes/nav_test.json only; removed with the object.
class TempContent {
 public:
  TempContent() {
    static std::atomic<int> counter{0};
    dir = std::filesystem::temp_directory_path() /
          ("vk_nav_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "scenes");
    std::filesystem::copy_file(SourceContent() + "/scenes/nav_test.json", dir / "scenes" / "nav_test.json");
  }
  ~TempContent() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string Root() const { return dir.string(); }
  std::string MeshFile() const { return (dir / "scenes" / "nav_test.navmesh").string(); }
  std::string SceneFile() const { return (dir / "scenes" / "nav_test.json").string(); }

  std::filesystem::path dir;
};

class NavWorld {
 public:
  NavWorld() {
    RegisterRenderTypes();
    RegisterInputTypes();
    RegisterPhysicsTypes();
    RegisterNavTypes();
    world = std::make_unique<World>();
    world->SetClock(&clock);
    world->SetFixedDeltaTime(kFrame);
    world->SetFixedFrameTime(kFrame);
    physics = &world->AddSystem<PhysicsSystem>();
    nav = &NavSystem::Of(*world);
  }
  // Loads nav_test from the given content folder; the mesh is loaded or rebuilt as at run time.
  bool Load(const std::string& root) {
    world->Content().SetRoot(root);
    return world->LoadScene("nav_test", &error);
  }

  void Frames(int n) { world->Frames(n); }
  void Seconds(float s) { Frames(static_cast<int>(s / kFrame + 0.5f)); }

  SceneObject& Box(const std::string& name, const Vector3& center, const Vector3& size) {
    SceneObject& o = world->CreateObject(name);
    o.GetTransform().SetPosition(center);
    o.AddComponent<BoxCollider>().SetSize(size);
    return o;
  }
  NavMeshAgent& Agent(const std::string& name, const Vector3& at) {
    SceneObject& o = world->CreateObject(name);
    o.GetTransform().SetPosition(at);
    return o.AddComponent<NavMeshAgent>();
  }

  ManualClock clock;
  std::unique_ptr<World> world;
  PhysicsSystem* physics = nullptr;
  NavSystem* nav = nullptr;
  std::string error;
};

// Horizontal distance.
inline float Flat(const Vector3& a, const Vector3& b) {
  float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Whether point p (x, z) lies inside the box footprint grown by `margin`.
inline bool InsideFootprint(const Vector3& p, const Vector3& center, const Vector3& size, float margin) {
  return std::abs(p.x - center.x) < size.x * 0.5f + margin && std::abs(p.z - center.z) < size.z * 0.5f + margin;
}

// Whether the segment a-b crosses the box footprint grown by margin (sampled every 5 cm).
inline bool SegmentCrosses(const Vector3& a, const Vector3& b, const Vector3& center, const Vector3& size, float margin) {
  int n = std::max(2, static_cast<int>(Flat(a, b) / 0.05f));
  for (int i = 0; i <= n; ++i) {
    Vector3 p = a + (b - a) * (static_cast<float>(i) / n);
    if (InsideFootprint(p, center, size, margin)) return true;
  }
  return false;
}

}  // namespace vk::test
