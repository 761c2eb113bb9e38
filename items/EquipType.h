#pragma once
// Equipment slot types: which kind of equipment hangs on a sticker of a character's body, and which
// sticker an item's third-person model goes to. Stored (content, saves) as its 32-bit value.
#include <cstdint>

namespace vk {

enum class EquipType : int32_t {
  None = 0,        // not equipment
  PrimaryUse = 1,  // the third-person item in the hands (mirror of the first-person item)
  Head = 2,
  Armor = 3,
  BackPack = 4,
  Foot = 5,
  FPSItemView = 6,  // the first-person view holder (one per character)
  PrimaryGun = 7,   // carried on the body
  SecondaryGun = 8,
  MeleeWeapon = 9,
  Grenade = 10,
  Use = 11,
};

}  // namespace vk
