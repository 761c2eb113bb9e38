/*
 * Opens an SDL window with a GL or GLES context and takes both down again. Open works in stages:
 * video subsystem, context attributes, window, context, swap interval. If a required stage fails,
 * Close releases whatever exists so far. The members record what is held, so Close can run at any
 * point, and the destructor relies on it too.
 */
#include "platform/render/Window.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/log/Log.h"

namespace vk {

Window::~Window() { Close(); }

bool Window::Open(const WindowOptions& options, std::string* error) {
  // Reads SDL_GetError before Close, because the SDL calls made there could replace the message.
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + SDL_GetError();
    Close();
    return false;
  };
  // Reopening drops the old window, context and video subsystem first, so the driver is chosen
  // afresh.
  if (window) Close();
  // Without a display server the offscreen driver still gives a GL context (EGL, no X needed).
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("SDL video could not start");
  // Set only once the subsystem has started, so that Close matches each successful start with one
  // quit.
  ownsVideo = true;

  gles = options.gles;
  // SDL reads these attributes when it creates the window and context, so they must be set before
  // both. The reset clears values left by an earlier Open.
  SDL_GL_ResetAttributes();
  if (gles) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  } else {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The renderer draws into its own framebuffer object; the window's needs no depth.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

  Uint32 flags = SDL_WINDOW_OPENGL;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  int w = options.width > 0 ? options.width : 1280;
  int h = options.height > 0 ? options.height : 720;
  window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window) return fail("window could not be created");
  context = SDL_GL_CreateContext(window);
  if (!context) return fail(gles ? "GLES 3.0 context could not be created" : "GL 3.3 core context could not be created");
  if (SDL_GL_MakeCurrent(window, context) != 0) return fail("GL context could not be made current");
  // Adaptive vsync first, then plain; a driver without either just runs unsynchronised.
  if (options.vsync) {
    // A nonzero result for -1 means adaptive sync is unsupported, so interval 1 is tried. That
    // second result is ignored, as vsync is optional.
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  Log::Info("Window {}x{} on video driver \"{}\" ({})", w, h, VideoDriver(), gles ? "GLES 3.0" : "GL 3.3 core");
  return true;
}

// Releases in reverse order of creation: context, window, video. Each member is cleared after
// release, which makes a second call do nothing.
void Window::Close() {
  if (context) {
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    context = nullptr;
  }
  if (window) {
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  if (ownsVideo) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ownsVideo = false;
  }
}

void Window::DrawableSize(int& width, int& height) const {
  // Without a window both sizes come back as 0.
  width = height = 0;
  if (window) SDL_GL_GetDrawableSize(window, &width, &height);
}

void Window::SwapBuffers() {
  if (window) SDL_GL_SwapWindow(window);
}

std::string Window::VideoDriver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  // SDL returns null while video is not initialised, and a std::string must not be built from
  // null.
  return d ? d : "";
}

}  // namespace vk
