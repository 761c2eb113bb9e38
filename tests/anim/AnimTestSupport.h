#pragma once
// A world with a manual clock and fixed-length frames, one animated object and a component that
// records the animation events and IK passes it receives.
#include <any>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"
#include "platform/anim/RegisterAnimTypes.h"
#include "platform/core/TypeBuilder.h"
#include "platform/core/World.h"
#include "platform/time/Clock.h"

namespace vk::test {

inline std::string SourceDir() {
  const char* d = std::getenv("VK_SOURCE_DIR");
  return d ? d : ".";
}

// Receives the events the test controllers send; `onEvent` lets a test act inside one.
class EventLog : public Behaviour {
  VK_COMPONENT(EventLog, Behaviour)
 public:
  struct Entry {
    std::string method;
    double time;  // world time of the frame it arrived in
    std::string arg;
  };
  std::vector<Entry> entries;
  std::vector<int> ikLayers;
  std::function<void(const std::string&)> onEvent;
  std::function<void(int)> onIK;

  static void Reflect(TypeBuilder<EventLog>& t) {
    t.Method("Hit", &EventLog::Hit)
        .Method("Start", &EventLog::Start)
        .Method("End", &EventLog::End)
        .Method("Closed", &EventLog::Closed)
        .Method("Count", &EventLog::Count)
        .Method("Say", &EventLog::Say)
        .Method("OnAnimatorIK", &EventLog::OnAnimatorIK);
  }
  void Record(const std::string& m, std::string arg = {}) {
    entries.push_back({m, GetWorld().Time().time, std::move(arg)});
    if (onEvent) onEvent(m);
  }
  void Hit() { Record("Hit"); }
  void Start() { Record("Start"); }
  void End() { Record("End"); }
  void Closed() { Record("Closed"); }
  void Count(int n) { Record("Count", std::to_string(n)); }
  void Say(std::string s) { Record("Say", s); }
  void OnAnimatorIK(int layer) {
    ikLayers.push_back(layer);
    if (onIK) onIK(layer);
  }
  int CountOf(const std::string& m) const {
    int n = 0;
    for (const Entry& e : entries) n += e.method == m;
    return n;
  }
};

class AnimFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAnimTypes();
    TypeRegistry::Add<EventLog>();
    world.SetClock(&clock);
    world.MutableTime().maximumDeltaTime = 10;  // frames in these tests may be long on purpose
    object = &world.CreateObject("Thing");
    log = &object->AddComponent<EventLog>();
    animator = &object->AddComponent<Animator>();
  }
  // Registers a controller and points the animator at it.
  void Use(const nlohmann::json& json, std::string id = "test") {
    for (char& ch : id) ch = ch == ' ' ? '_' : ch;
    std::string error;
    ASSERT_TRUE(AnimationSystem::Of(world).AddController(id, json, &error)) << error;
    animator->controller = id;
    animator->Rebind();
  }
  // One frame of `seconds` game time.
  void Step(double seconds) {
    world.SetFixedFrameTime(static_cast<float>(seconds));
    world.Frame();
  }
  ManualClock clock;
  World world;
  SceneObject* object = nullptr;
  EventLog* log = nullptr;
  Animator* animator = nullptr;
};

}  // namespace vk::test
