/*
 * Answers what hangs on an attachment point by looking through its child objects, and switches
 * their renderers.
 */
#include "items/ItemSticker.h"

#include "combat/ItemEquipment.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Renderer.h"

namespace vk {

bool ItemSticker::IsEmpty() const {
  // An object marked for destruction can still be listed as a child; counting it would make a slot
  // just cleared look occupied.
  for (Transform* child : GetTransform().Children())
    if (!child->Owner().IsPendingDestroy()) return false;
  return true;
}

ItemEquipment* ItemSticker::GetEquipped() const {
  for (Transform* child : GetTransform().Children())
    if (!child->Owner().IsPendingDestroy()) return child->Owner().GetComponent<ItemEquipment>();
  return nullptr;
}

void ItemSticker::Visible(bool visible) {
  for (Transform* child : GetTransform().Children()) Renderer::SetEnabledInChildren(child->Owner(), visible);
  IsVisible = visible;
}

}  // namespace vk
