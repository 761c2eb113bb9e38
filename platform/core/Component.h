#pragma once
// Component: the unit of behaviour attached to a SceneObject. The World calls the virtual hooks at
// fixed points of the frame (see World.h for the order). Every component has an enabled flag; only
// an enabled component on an object active in the hierarchy receives callbacks.
//
// Lifecycle: OnCreate (once, when its object is first active) -> OnEnable -> OnStart (once, before
// its first update of any kind) -> updates ... -> OnDisable -> OnDestroy.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/TypeMacros.h"
#include "platform/routine/Routine.h"

namespace vk {

class SceneObject;
class Transform;
class TypeInfo;
// Contact types are defined by the physics layer; the core only forwards them.
class Collider;
struct Collision;
struct ControllerHit;

// The per-frame passes of the world, each calling one hook of every live component that has it.
enum UpdatePass : uint8_t { kPassPhysicsStep = 0, kPassFrameUpdate, kPassLateUpdate, kPassDrawGui, kPassCount };

class Component : public Object {
 public:
  SceneObject& Owner() const { return *owner; }
  Transform& GetTransform() const;
  const TypeInfo& Type() const { return *type; }
  const std::string& TypeName() const;

  bool Enabled() const { return enabled; }
  void SetEnabled(bool value);
  // Enabled and its object active in the hierarchy, and not being destroyed.
  bool IsActiveAndEnabled() const;

  // --- lifecycle hooks ---
  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnStart() {}
  virtual void PhysicsStep() {}     // every fixed step, before the simulation
  virtual void FrameUpdate() {}
  virtual void LateUpdate() {}      // after every FrameUpdate and animation of the frame
  virtual void DrawGui() {}         // immediate-mode interface, after rendering
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool paused) {}
  virtual void OnApplicationFocus(bool focused) {}
  virtual void OnApplicationQuit() {}

  // --- contacts, delivered by the physics layer after each simulation step ---
  virtual void OnTriggerEnter(Collider& other) {}
  virtual void OnTriggerStay(Collider& other) {}
  virtual void OnTriggerExit(Collider& other) {}
  virtual void OnCollisionEnter(const Collision& collision) {}
  virtual void OnCollisionExit(const Collision& collision) {}
  // Synchronously during a character-controller move, once per contact.
  virtual void OnControllerHit(const ControllerHit& hit) {}

  // After TypeInfo::SetField wrote one of this component's fields by name (the console, a loader):
  // a component that keeps something built from its fields takes the change into account here.
  virtual void OnFieldWritten() {}

  // --- named calls on this component (methods registered by name in Reflect) ---
  // Calls after a delay in game seconds; repeating: first after `delay`, then every `rate` seconds.
  void Invoke(const std::string& method, float delay);
  void InvokeRepeating(const std::string& method, float delay, float rate);
  void CancelInvoke(const std::string& method);
  void CancelInvoke();
  bool IsInvoking(const std::string& method) const;

  // --- routines (coroutines owned by this component) ---
  // Runs the routine at once up to its first wait (from OnCreate on; refused, with a warning, on a
  // disabled or inactive component). It stops when stopped, or when this component is disabled,
  // deactivated or destroyed.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

 protected:
  Component() = default;

 private:
  friend class World;
  friend class SceneObject;
  friend class ContentBuilder;
  SceneObject* owner = nullptr;
  const TypeInfo* type = nullptr;
  bool enabled = true;
  bool created = false;       // OnCreate ran
  bool started = false;       // OnStart ran
  bool live = false;          // OnEnable ran and OnDisable has not (receives callbacks)
  bool startQueued = false;
  uint64_t creationOrder = 0;
  size_t listIndex = SIZE_MAX;  // position in the world's list of components
  size_t passIndex[kPassCount] = {SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX};  // positions in its pass lists
};

// A component with behaviour of its own. Kept as a distinct name for clarity in game code; all
// components share the same capabilities.
class Behaviour : public Component {
  VK_COMPONENT(Behaviour, Component)
};

}  // namespace vk
