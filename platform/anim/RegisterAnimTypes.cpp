/*
 * Adds Animator to the type registry, the one type registered here.
 */
#include "platform/anim/RegisterAnimTypes.h"

#include "platform/anim/Animator.h"
#include "platform/core/TypeInfo.h"

namespace vk {

void RegisterAnimTypes() { TypeRegistry::Add<Animator>(); }

}  // namespace vk
