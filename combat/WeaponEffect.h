#pragma once
// A marker component on weapon models: no fields and no behaviour.
#include "combat/StickerEffect.h"

namespace vk {

class WeaponEffect : public StickerEffect {
  VK_COMPONENT(WeaponEffect, StickerEffect)
};

}  // namespace vk
