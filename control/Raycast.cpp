/*
 * Turns what the camera looks at into trigger calls on the local player's item. FrameUpdate looks
 * the controller up anew, settles the state of an earlier press, casts the ray and then presses or
 * releases. The pressing flag and pressedItem carry that press from frame to frame.
 */
#include "control/Raycast.h"

#include "characters/CharacterSystem.h"
#include "control/FPSController.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"

namespace vk {

void Raycast::Reflect(TypeBuilder<Raycast>& t) {
  t.Field("Camera", &Raycast::Camera)
      .Field("rangetiro", &Raycast::rangetiro)
      .Field("rangepick", &Raycast::rangepick)
      .Field("TempoTotal", &Raycast::TempoTotal)
      .Field("Barra", &Raycast::Barra)
      .Field("pressing", &Raycast::pressing);
}

void Raycast::OnStart() {
  if (!Barra.Get()) Barra = GetWorld().FindByName("Barra");
  if (!Camera.Get()) Camera = Owner().GetComponent<::vk::Camera>();
}

FPSController* Raycast::Controller() const {
  PlayerManager* pm = Vornik::Of(*this).playerManager.Get();
  CharacterSystem* c = pm ? pm->PlayingCharacter.Get() : nullptr;
  return c ? c->Owner().GetComponent<FPSController>() : nullptr;
}

void Raycast::FrameUpdate() {
  FPSController* control = Controller();
  // The item changed hands (or went): a press made on the old one is over.
  if (pressing && (!control || control->FPSItem() != pressedItem.Get())) pressing = false;
  // Tested only after the press state is settled, so losing the controller also clears pressing.
  if (!control) return;
  ::vk::Camera* cam = Camera.Get() ? Camera.Get() : ::vk::Camera::Main(GetWorld());
  if (!cam) return;
  const Transform& t = cam->Owner().GetTransform();
  RaycastHit hit;
  const bool hitSomething = Physics::Raycast(GetWorld(), t.Position(), t.Forward(), hit, rangetiro);
  if (hitSomething && hit.object && hit.object->CompareTag("Atirar")) {
    // Called again on each frame the target stays in view; pressing is set only when the call
    // returns true.
    if (control->CallItem("Trigger")) {
      pressing = true;
      pressedItem = control->FPSItem();
    }
  } else if (pressing) {
    // Reaches the same item that was pressed, since a changed item has already cleared pressing
    // above.
    control->CallItem("OnTriggerRelease");
    pressing = false;
  }
}

}  // namespace vk
