/*
 * Adds the on-screen controls, their abstract base included, and FreeFlyCamera to the type
 * registry, one Add call per type.
 */
#include "platform/input/RegisterInputTypes.h"

#include "platform/core/TypeInfo.h"
#include "platform/input/FreeFlyCamera.h"
#include "platform/input/OnScreenControls.h"

namespace vk {

void RegisterInputTypes() {
  TypeRegistry::Add<OnScreenControl>();
  TypeRegistry::Add<OnScreenStick>();
  TypeRegistry::Add<OnScreenTouchPad>();
  TypeRegistry::Add<OnScreenButton>();
  TypeRegistry::Add<FreeFlyCamera>();
}

}  // namespace vk
