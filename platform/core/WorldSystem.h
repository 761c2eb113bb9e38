#pragma once
// An engine service plugged into the World's frame (physics, networking, input, rendering, audio).
// The World calls these at fixed points; see World::Frame for the order.
#include <string_view>

namespace vk {

class World;

class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  // The name frame timers list the system under; empty = its class name.
  virtual std::string_view Name() const { return {}; }
  // 1. Network messages and service callbacks are dispatched.
  virtual void DispatchMessages(World& world) {}
  // 2. After every component's PhysicsStep of one fixed step: simulate and deliver contacts.
  virtual void SimulateFixedStep(World& world, float dt) {}
  // 3. Input is sampled.
  virtual void SampleInput(World& world) {}
  // 5. Animators evaluate (after frame updates and routines).
  virtual void Animate(World& world) {}
  // 7. Rendering (before the immediate-mode interface is drawn).
  virtual void Render(World& world) {}
  // 7b. After every component's DrawGui: overlays (interfaces) are drawn and the frame is presented.
  virtual void AfterGui(World& world) {}
  // 8. End of the frame, after end-of-frame routines and due destructions.
  virtual void EndFrame(World& world) {}
  // Before the objects of the outgoing scenes are destroyed by a replacing load.
  virtual void BeforeSceneUnload(World& world) {}
  // After a scene finished loading (before the scene-loaded listeners run).
  virtual void AfterSceneLoad(World& world) {}
  // The application went to the background (true) or came back (false); after the components heard it.
  virtual void ApplicationPaused(World& world, bool paused) {}
  // The application is quitting; after every component's OnApplicationQuit.
  virtual void ApplicationQuit(World& world) {}
  // The world is shutting down (objects still exist).
  virtual void Shutdown(World& world) {}
};

}  // namespace vk
