/*
 * Sets up a loaded scene in the constructor and gives tests short ways to find an object by name,
 * listen to it and advance time. A test checks loaded first, since a failed load is reported there
 * and in error, then sets inputs on a motor, steps, and reads the results back. Frame and physics
 * step share kStep, and turning seconds into frames rests on that.
 */
#pragma once
// A world for the motor tests: the physics layer, every type the motor's test scene names, one
// 0.02 s physics step per frame, and the scene "motor_test" loaded (flat ground on layer 8, a slope
// steeper than the slope limit, stairs, a ladder, a moving and a rotating platform, characters).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "characters/CharacterMotor.h"
#include "characters/MotorMessages.h"
#include "core/RegisterAllTypes.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/time/Clock.h"

namespace vk::test {

constexpr float kStep = 0.02f;

// Rounds to the nearest step, because a plain cast would lose one when the division falls just
// short of a whole number. Halves go up: 0.25 s gives 12.5, so 13 steps.
inline int Steps(float seconds) { return static_cast<int>(std::lround(seconds / kStep)); }

// Hears the motor's messages.
class MotorMessageListener : public Behaviour {
  VK_COMPONENT(MotorMessageListener, Behaviour)
 public:
  std::vector<std::string> heard;
  int Count(const std::string& m) const {
    int n = 0;
    for (const std::string& h : heard) n += h == m;
    return n;
  }
  void OnJump() { heard.push_back("OnJump"); }
  void OnFall() { heard.push_back("OnFall"); }
  void OnLand() { heard.push_back("OnLand"); }
  void OnExternalVelocity() { heard.push_back("OnExternalVelocity"); }
  static void Reflect(TypeBuilder<MotorMessageListener>& t) {
    // Binds the message names to the handlers. Count compares with the text each handler pushes,
    // not with these constants.
    t.Method(vk::MotorMessages::OnJump, &MotorMessageListener::OnJump)
        .Method(vk::MotorMessages::OnFall, &MotorMessageListener::OnFall)
        .Method(vk::MotorMessages::OnLand, &MotorMessageListener::OnLand)
        .Method(vk::MotorMessages::OnExternalVelocity, &MotorMessageListener::OnExternalVelocity);
  }
};

class MotorWorld {
 public:
  MotorWorld() {
    // Comes before LoadScene, because the scene names its component types.
    RegisterAllTypes();
    world = std::make_unique<World>();
    world->SetClock(&clock);
    world->SetFixedDeltaTime(kStep);
    world->SetFixedFrameTime(kStep);
    physics = &world->AddSystem<PhysicsSystem>();
    const char* src = std::getenv("VK_SOURCE_DIR");
    world->Content().SetRoot(std::string(src ? src : ".") + "/content");
    loaded = world->LoadScene("motor_test", &error);
  }

  void Step(int frames = 1) { world->Frames(frames); }
  void Seconds(float s) { Step(Steps(s)); }

  SceneObject& Object(const std::string& name) {
    SceneObject* o = world->FindByPath("/" + name);
    if (!o) ADD_FAILURE() << "no object " << name << " in the scene";
    return *o;
  }
  CharacterMotor& Motor(const std::string& name) { return *Object(name).GetComponent<CharacterMotor>(); }
  CharacterController& Controller(const std::string& name) {
    return *Object(name).GetComponent<CharacterController>();
  }
  MotorMessageListener& Listen(const std::string& name) { return Object(name).AddComponent<MotorMessageListener>(); }
  Vector3 Position(const std::string& name) { return Object(name).GetTransform().Position(); }

  // Declared before world and so destroyed after it, as the world is given this clock's address.
  ManualClock clock;
  std::unique_ptr<World> world;
  PhysicsSystem* physics = nullptr;
  bool loaded = false;
  std::string error;
};

}  // namespace vk::test
