#pragma once
// The spectator camera: a scene camera that looks at a position, or follows an object (a dead body,
// through its ragdoll root when it has one), from PositionOffset above and behind it in world axes.
// The player manager switches its camera on while the local character is dead and aims it at the
// character while it lives; in spectate mode the free-fly camera on the same object takes over.
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class SpectreCamera : public Behaviour {
  VK_COMPONENT(SpectreCamera, Behaviour)
 public:
  Vector3 LookAtPosition;
  Vector3 PositionOffset = Vector3{0, 2, 3};
  Ref<SceneObject> LookAtObject;
  bool useragdoll = false;
  bool lookAtSomething = false;

  static void Reflect(TypeBuilder<SpectreCamera>& t);

  // Switches the camera component on this object on or off.
  void Active(bool active);
  void LookingAt(const Vector3& position) { LookAtPosition = position; }
  // Follows `object` from now on. A different object starts without the ragdoll flag, so a body
  // without a ragdoll is followed by its own position even after one with a ragdoll.
  void LookingAtObject(SceneObject* object);

  void OnStart() override;
  void FrameUpdate() override;

  // How fast the view turns towards the point: the blend fraction per second of frame time.
  static constexpr float kTurnRate = 10.0f;
};

}  // namespace vk
