#pragma once
// An attachment point on a character's body for one equipment slot type (hand, head, body, back,
// feet, holsters, the first-person view holder). The inventory hangs an item's model under it.
#include <string>

#include "items/EquipType.h"
#include "items/ItemCollector.h"
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class ItemEquipment;

class ItemSticker : public Behaviour {
  VK_COMPONENT(ItemSticker, Behaviour)
 public:
  int Index = 0;                          // position in the inventory's sticker array
  EquipType equipType = EquipType::None;  // which equipment may hang here
  ItemCollectorPtr itemCollector;         // the entry whose model hangs here
  std::string Tag;                        // tells stickers of one type apart (left/right holster)
  Vector3 RotationOffset;                 // Euler angles added to the sticker's rotation
  // Name of a bone of the character's body (e.g. "RightHand") that the sticker rides on; when the
  // character is created the sticker moves under the first object of that name, keeping its pose,
  // so what hangs there follows the animation. "" = it stays where the content put it.
  std::string Bone;
  int ItemIndex = -1;  // item index of the attached model; -1 = empty
  // Whether the attached model is rendered. A holder that starts hidden (a bot's first-person view
  // holder, which no camera ever looks through) keeps every model hung on it hidden.
  bool IsVisible = true;

  static void Reflect(TypeBuilder<ItemSticker>& t) {
    t.Field("equipType", &ItemSticker::equipType)
        .Field("Tag", &ItemSticker::Tag)
        .Field("RotationOffset", &ItemSticker::RotationOffset)
        .Field("IsVisible", &ItemSticker::IsVisible)
        .Field("Bone", &ItemSticker::Bone);
  }

  // No child object (children being destroyed do not count).
  bool IsEmpty() const;
  // The ItemEquipment of the first child, or null.
  ItemEquipment* GetEquipped() const;
  // Shows or hides every renderer under every child.
  void Visible(bool visible);
};

}  // namespace vk
