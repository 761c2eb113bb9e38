#pragma once
// The presentation layer as the game executable sees it: window, renderer, input and audio added to
// a world as systems. Headless, the same systems run on null backends (no display, no sound device,
// input only from the scripted source), so game code needs no special cases.
#include <string>

namespace vk {
class World;
class FrameTimers;
}

struct PresentationOptions {
  bool headless = false;
  int width = 1280;
  int height = 720;
  bool gles = false;        // GLES 3.0 context instead of GL 3.3 core
  bool vsync = true;
  bool fullscreen = false;
  bool touch = false;          // on-screen touch controls drawn (always on a phone build)
  bool stats = false;          // performance overlay shown from the start
  std::string screenshotPath;  // with frames > 0: after that many frames, write the frame here and quit
  int frames = 0;
  // Attached to the world for the overlay's physics line (it must outlive the world); null = none.
  vk::FrameTimers* timers = nullptr;
};

// Adds the render, input, audio and interface systems (and registers their component types). Windowed, it opens
// the window (offscreen when there is no display) and the default sound device (falling back to no
// sound with a warning). Returns false, with the reason logged, when the window cannot be opened.
bool StartPresentation(vk::World& world, const PresentationOptions& options);
// Closes the window and the sound device; the systems stay, on null backends.
void StopPresentation(vk::World& world);
// Idle presentation for a headless host, which serves players but shows nothing to anyone: nothing
// is rendered, no voice is moved, no on-screen control is served. Keys and scripted input still work.
void SetPresentationIdle(vk::World& world, bool idle);
// The window was closed (the world has been asked to quit as well).
bool PresentationWantsQuit();
// Writes the last rendered frame as a PNG (the automation console's screenshot command).
bool SaveScreenshot(vk::World& world, const std::string& path);
bool SaveScreenshot(vk::World& world, const std::string& path, std::string* error);
