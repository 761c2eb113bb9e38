#pragma once
// The game window and its GL context, through SDL2. One window per process.
//
// The context is either desktop GL 3.3 core or GLES 3.0 (WindowOptions::gles); the renderer's
// shaders are written for both. With no display (no X server), SDL's "offscreen" video driver gives a
// real GL context on EGL, so tests and `--screenshot` runs work on a headless machine; Open() selects
// it by itself when neither DISPLAY nor WAYLAND_DISPLAY is set and SDL_VIDEODRIVER is not given.
#include <string>

struct SDL_Window;

namespace vk {

struct WindowOptions {
  std::string title = "Vornik";
  int width = 1280;
  int height = 720;
  bool gles = false;        // GLES 3.0 instead of GL 3.3 core
  bool vsync = true;
  bool fullscreen = false;  // borderless full screen at the desktop resolution
  bool resizable = true;
  bool hidden = false;      // for tests: a window that is never shown
};

class Window {
 public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Initialises SDL video, creates the window and makes its context current. On failure returns
  // false with the reason (and leaves SDL video shut down again).
  bool Open(const WindowOptions& options, std::string* error);
  void Close();
  bool IsOpen() const { return window != nullptr; }

  // Size of the drawable area in pixels (follows resizes and high-DPI scaling).
  void DrawableSize(int& width, int& height) const;
  void SwapBuffers();
  bool IsGles() const { return gles; }
  // "offscreen", "x11", "wayland", ...
  std::string VideoDriver() const;
  SDL_Window* Handle() const { return window; }

 private:
  SDL_Window* window = nullptr;
  void* context = nullptr;  // SDL_GLContext
  bool gles = false;
  bool ownsVideo = false;
};

}  // namespace vk
