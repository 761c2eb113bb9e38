/*
 * Gives the item subclasses their shared steps: finding the holder's inventory and the item data,
 * playing a sound, reading the view and running one use. A subclass's trigger passes the rate gate
 * UseWhenReady and reaches UseUnit, which checks the stock, may call the virtual OnAction and
 * starts the animations. UseUnit only checks for a unit; removing it is left to OnAction.
 */
#include "combat/FPSItemEquipment.h"

#include "characters/CharacterSystem.h"
#include "control/FPSCamera.h"
#include "control/FPSController.h"
#include "control/PlayerView.h"
#include "items/CharacterInventory.h"
#include "items/ItemData.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/World.h"
#include "platform/render/Renderer.h"

namespace vk {

// The trigger operations are reached through these strings, so they must keep matching the names
// the callers use.
void FPSItemEquipment::Reflect(TypeBuilder<FPSItemEquipment>& t) {
  t.Field("ItemID", &FPSItemEquipment::ItemID)
      .Field("ItemIndex", &FPSItemEquipment::ItemIndex)
      .Field("Info", &FPSItemEquipment::Info)
      .Field("IsVisible", &FPSItemEquipment::IsVisible)
      .Method("Trigger", &FPSItemEquipment::Trigger)
      .Method("Trigger2", &FPSItemEquipment::Trigger2)
      .Method("OnTriggerRelease", &FPSItemEquipment::OnTriggerRelease)
      .Method("OnTrigger2Release", &FPSItemEquipment::OnTrigger2Release)
      .Method("Reload", &FPSItemEquipment::Reload)
      .Method("ReloadComplete", &FPSItemEquipment::ReloadComplete)
      .Method("OnAction", &FPSItemEquipment::OnAction)
      .Method("SetItemID", &FPSItemEquipment::SetItemID);
}

// The argument is the new renderer state: true shows the object, false hides it.
void FPSItemEquipment::Hide(bool visible) { Renderer::SetEnabledInChildren(Owner(), visible); }

float FPSItemEquipment::Now() const { return static_cast<float>(GetWorld().Time().time); }

CharacterInventory* FPSItemEquipment::HolderInventory(const CharacterSystem* holder) const {
  return holder ? holder->inventory.Get() : nullptr;
}

// Reads the template's prototype, not a live copy. An unset reference, an id without a prototype
// or a prototype without ItemData gives null, which LacksUnit takes as nothing to consume.
const ItemData* FPSItemEquipment::ItemOf(const TemplateRef& item) const {
  if (!item.IsSet()) return nullptr;
  SceneObject* o = GetWorld().Content().Prototype(item.id);
  return o ? o->GetComponent<ItemData>() : nullptr;
}

void FPSItemEquipment::PlayOnce(AudioSource* source, const std::string& clip, float volume) {
  if (source && source->IsActiveAndEnabled() && !clip.empty()) source->PlayOneShot(clip, volume);
}

void FPSItemEquipment::UseUnit(CharacterSystem* holder, const ItemData* used, bool infinite, bool onAnimationEvent,
                               int usingType, Animator* fpsAnimator) {
  if (LacksUnit(holder, used, infinite)) return;
  // OnAction may destroy this object, its animator or the holder, so all three are tracked before
  // it runs.
  const Ref<FPSItemEquipment> self(this);
  const Ref<Animator> animatorRef(fpsAnimator);
  const Ref<CharacterSystem> holderRef(holder);
  // With onAnimationEvent set, the action runs later from the model's event, and the stock may
  // have changed since the check above.
  if (!onAnimationEvent) OnAction();
  // Once this object is gone, the character's attack animation is skipped as well.
  if (!self) return;
  if (Animator* a = animatorRef.Get()) {
    a->SetInteger("shoot_type", usingType);
    a->SetTrigger("shoot");
  }
  if (CharacterSystem* c = holderRef.Get()) c->AttackAnimation(usingType);
}

bool FPSItemEquipment::LacksUnit(const CharacterSystem* holder, const ItemData* used, bool infinite) const {
  if (!used || infinite) return false;
  // A holder without an inventory counts as not lacking the unit, so the use goes ahead.
  const CharacterInventory* inv = HolderInventory(holder);
  return inv && !inv->CheckItem(used, 1);
}

// The outputs are written only when the result is true.
bool FPSItemEquipment::ViewPointer(const FPSController* controller, Vector3& position, Quaternion& rotation) const {
  const PlayerView* view = controller ? controller->PlayerView.Get() : nullptr;
  const FPSCamera* cam = view ? view->FPSCamera.Get() : nullptr;
  const SceneObject* pointer = cam ? cam->RayPointer.Get() : nullptr;
  if (!pointer) return false;
  position = pointer->GetTransform().Position();
  rotation = pointer->GetTransform().Rotation();
  return true;
}

}  // namespace vk
