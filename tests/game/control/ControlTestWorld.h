#pragma once
// A world for the control tests: every engine and game type, physics, networking, the input
// system fed by its scripted source, a manual clock at 60 frames per second, and the scene
// "control_test", whose starter hosts a local game on 127.0.0.1 and puts the local player in
// control of a character at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "characters/CharacterMotor.h"
#include "characters/PlayerCharacter.h"
#include "control/FPSCamera.h"
#include "control/FPSController.h"
#include "control/LocalPlayStarter.h"
#include "control/MouseLock.h"
#include "control/PlayerView.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "items/CharacterInventory.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/input/InputSystem.h"
#include "platform/render/Camera.h"
#include "platform/time/Clock.h"
#include "tests/game/GamePeer.h"

namespace vk::test {

// Stands in for the first-person item in the hands: records the trigger operations it receives.
class RecordingItem : public Behaviour {
  VK_COMPONENT(RecordingItem, Behaviour)
 public:
  std::vector<std::string> calls;
  bool held = false;  // primary trigger
  int presses = 0;    // Trigger() calls that started a hold
  int Count(const std::string& what) const {
    int n = 0;
    for (const std::string& c : calls) n += c == what;
    return n;
  }
  void Trigger() {
    calls.push_back("Trigger");
    if (!held) ++presses;
    held = true;
  }
  void OnTriggerRelease() {
    calls.push_back("OnTriggerRelease");
    held = false;
  }
  void Trigger2() { calls.push_back("Trigger2"); }
  void OnTrigger2Release() { calls.push_back("OnTrigger2Release"); }
  void Reload() { calls.push_back("Reload"); }
  static void Reflect(TypeBuilder<RecordingItem>& t) {
    t.Method("Trigger", &RecordingItem::Trigger)
        .Method("OnTriggerRelease", &RecordingItem::OnTriggerRelease)
        .Method("Trigger2", &RecordingItem::Trigger2)
        .Method("OnTrigger2Release", &RecordingItem::OnTrigger2Release)
        .Method("Reload", &RecordingItem::Reload);
  }
};

class ControlWorld {
 public:
  static constexpr float kDt = 1.0f / 60.0f;

  // `beforeLoad` runs once the world has its systems and before the scene loads (a renderer, say).
  explicit ControlWorld(const std::function<void(World&)>& beforeLoad = {}) {
    MouseLock::mouseLocked = false;
    MouseLock::IsMobileControl = false;
    MouseLock::platformLock = nullptr;
    RegisterAllTypes();
    world = std::make_unique<World>();
    world->SetClock(&clock);
    world->SetFixedFrameTime(kDt);
    world->SetFixedDeltaTime(kDt);
    world->AddSystem<PhysicsSystem>(PhysicsSettings::LoadOrDefault(SourceDir() + "/content/settings/physics.json"));
    input = &world->AddSystem<InputSystem>();
    input->SetScreenSize(1000, 500);
    world->Content().SetRoot(SourceDir() + "/content");
    NetworkSystem::Of(*world);
    if (beforeLoad) beforeLoad(*world);
    loaded = world->LoadScene("control_test", &error);
    if (!loaded) return;
    for (int i = 0; i < 30 && !Character(); ++i) Step();
    Step(2);  // the character knows it is the local player's
  }
  ~ControlWorld() {
    MouseLock::mouseLocked = false;
    MouseLock::IsMobileControl = false;
    NetworkSystem::Of(*world).StopHost();
  }

  void Step(int frames = 1) { world->Frames(frames); }
  // Frames until `done` holds (at most maxFrames). Calls the host makes to its own client travel
  // through the loopback socket, so each frame leaves them a moment to arrive.
  template <typename F>
  bool StepUntil(F&& done, int maxFrames = 120) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Step();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return done();
  }
  ScriptedInput& Script() { return input->Scripted(); }

  PlayerCharacter* Character() const {
    PlayerManager* pm = Vornik::Of(*world).playerManager.Get();
    return pm ? dynamic_cast<PlayerCharacter*>(pm->PlayingCharacter.Get()) : nullptr;
  }
  SceneObject& Player() const { return Character()->Owner(); }
  FPSController& Control() const { return *Player().GetComponent<FPSController>(); }
  CharacterMotor& Motor() const { return *Player().GetComponent<CharacterMotor>(); }
  PlayerView& View() const { return *Player().GetComponent<PlayerView>(); }
  FPSCamera& Cam() const { return *View().FPSCamera.Get(); }
  // Puts a recording item in the character's hands.
  RecordingItem& GiveItem() {
    SceneObject& holder = *Cam().FPSItemView.Get();
    SceneObject& o = world->CreateObject("Item", &holder);
    RecordingItem& item = o.AddComponent<RecordingItem>();
    Player().GetComponent<CharacterInventory>()->FPSEquipment = &item;
    return item;
  }
  // Sets the applied and target angles at once (no damping left to run).
  void Face(float yaw, float pitch = 0) {
    FPSController& c = Control();
    c.rotationX = c.rotationXtemp = yaw;
    c.rotationY = c.rotationYtemp = pitch;
  }

  ManualClock clock;
  std::unique_ptr<World> world;
  InputSystem* input = nullptr;
  bool loaded = false;
  std::string error;
};

}  // namespace vk::test
