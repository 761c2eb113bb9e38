#pragma once
// A local world for hit-detection tests: every game type, the shipped content and physics
// settings, and helpers that place colliders and record what they are handed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "characters/DamagePackage.h"
#include "combat/HitMessages.h"
#include "core/RegisterAllTypes.h"
#include "platform/core/Messages.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"

namespace vk::test {

inline std::string CombatSourceDir() {
  const char* d = std::getenv("VK_SOURCE_DIR");
  return d ? d : ".";
}

// Every "OnHit" / "OnHitTest" an object is handed, in order, tagged with the object's name.
struct HitLog {
  struct Entry {
    std::string who;
    bool test;
    DamagePackage pack;
  };
  std::vector<Entry> entries;
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const Entry& e : entries) out.push_back(e.who);
    return out;
  }
};

class HitRecorder : public Behaviour {
  VK_COMPONENT(HitRecorder, Behaviour)
 public:
  HitLog* log = nullptr;
  void OnHit(const DamagePackage& p) {
    if (log) log->entries.push_back({Owner().Name(), false, p});
  }
  void OnHitTest(const DamagePackage& p) {
    if (log) log->entries.push_back({Owner().Name(), true, p});
  }
  static void Reflect(TypeBuilder<HitRecorder>& t) {
    t.Method(HitMessages::OnHit, &HitRecorder::OnHit).Method(HitMessages::OnHitTest, &HitRecorder::OnHitTest);
  }
};

class CombatWorld {
 public:
  CombatWorld() {
    RegisterAllTypes();
    TypeRegistry::Add<HitRecorder>();
    world.SetFixedFrameTime(1.0f / 60.0f);
    physics = &world.AddSystem<PhysicsSystem>(
        PhysicsSettings::LoadOrDefault(CombatSourceDir() + "/content/settings/physics.json"));
    world.Content().SetRoot(CombatSourceDir() + "/content");
    world.Content().AddSceneJson("combat_scene", Json::parse(R"({"objects": []})"));
    std::string error;
    loaded = world.LoadScene("combat_scene", &error);
    EXPECT_TRUE(loaded) << error;
  }
  // A box collider of `size` at `at`, recording its hits into `log`.
  SceneObject& Box(const std::string& name, Vector3 at, Vector3 size = {1, 1, 1}, const std::string& tag = "",
                   SceneObject* parent = nullptr) {
    SceneObject& o = world.CreateObject(name, parent);
    o.GetTransform().SetPosition(at);
    o.AddComponent<BoxCollider>().size = size;
    if (!tag.empty()) o.SetTag(tag);
    o.AddComponent<HitRecorder>().log = &log;
    return o;
  }
  void Settle() { world.Frame(); }

  World world;
  PhysicsSystem* physics = nullptr;
  HitLog log;
  bool loaded = false;
};

}  // namespace vk::test
