#pragma once
// Size in pixels of what the game draws into: the window's drawable area, the offscreen target, or
// (headless) the null renderer's nominal size. Set by the render system at the start of each frame.
namespace vk {

class Screen {
 public:
  static int Width() { return width; }
  static int Height() { return height; }
  static void Set(int w, int h) {
    if (w > 0 && h > 0) {
      width = w;
      height = h;
    }
  }

 private:
  static inline int width = 1280;
  static inline int height = 720;
};

}  // namespace vk
