#pragma once
// The global mouse-lock flag. Setting it asks the platform to lock (and hide) or free the cursor;
// on phones (IsMobileControl) the cursor is never locked.
#include <functional>

namespace vk {

class MouseLock {
 public:
  MouseLock() = delete;
  static inline bool mouseLocked = false;
  static inline bool IsMobileControl = false;
  // The platform's cursor lock, installed by the presentation layer (nothing happens headless).
  static inline std::function<void(bool)> platformLock;

  static bool MouseLocked() { return mouseLocked; }
  static void SetMouseLocked(bool locked) {
    mouseLocked = IsMobileControl ? false : locked;
    if (platformLock) platformLock(mouseLocked);
  }
};

}  // namespace vk
