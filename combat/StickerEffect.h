#pragma once
// A marker component on sticker models: no fields and no behaviour.
#include "platform/core/TypeBuilder.h"

namespace vk {

class StickerEffect : public Behaviour {
  VK_COMPONENT(StickerEffect, Behaviour)
};

}  // namespace vk
