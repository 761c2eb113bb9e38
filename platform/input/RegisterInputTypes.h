#pragma once
namespace vk {
// Makes the input components (OnScreenStick, OnScreenTouchPad, OnScreenButton, FreeFlyCamera) known
// to content files by name. Safe to call more than once.
void RegisterInputTypes();
}  // namespace vk
