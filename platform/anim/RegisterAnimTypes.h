#pragma once
#include "platform/anim/Animator.h"

namespace vk {
// Makes the animation components known to content files.
inline void RegisterAnimTypes() { TypeRegistry::Add<Animator>(); }
}  // namespace vk
