/*
 * Gives a world its window, picture, sound, input and interface, and takes them away again.
 * StartPresentation picks the backends first, real ones or a null renderer without sound when
 * headless, and then adds the systems that use them, so the rest of the world runs the same way in
 * both modes. At the end of each frame PresentationFrameEnd turns a closed window or a finished
 * screenshot run into a quit of the world. StopPresentation detaches the backends but leaves the
 * systems in place. A file-wide flag remembers that the window was closed, for
 * PresentationWantsQuit to report.
 */
#include "app/vornik/Presentation.h"

#include "platform/core/FrameTimers.h"

#include <filesystem>

#include "platform/audio/AudioSystem.h"
#include "platform/audio/OpenAlBackend.h"
#include "platform/audio/RegisterAudioTypes.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/input/InputSystem.h"
#include "platform/input/RegisterInputTypes.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/GlRenderBackend.h"
#include "platform/render/RegisterRenderTypes.h"
#include "platform/render/RenderSystem.h"
#include "platform/net/NetworkSystem.h"
#include "platform/ui/RegisterUiTypes.h"
#include "platform/ui/UiSystem.h"

namespace {

// Set by PresentationFrameEnd and cleared only by the next StartPresentation, so the answer can
// still be read after StopPresentation. It is shared by all worlds in the process.
bool windowClosed = false;

// Ends the frame the presentation's way: asks the world to quit when the window was closed, and
// after `frames` frames writes the screenshot that was asked for and quits.
class PresentationFrameEnd final : public vk::WorldSystem {
 public:
  PresentationFrameEnd(std::string path, int frames) : path(std::move(path)), frames(frames) {}
  void EndFrame(vk::World& world) override {
    auto* input = world.GetSystem<vk::InputSystem>();
    // The flag also keeps a quit request that stays up from calling Quit again on later frames.
    if (input && input->QuitRequested() && !windowClosed) {
      windowClosed = true;
      world.Quit();
    }
    // A screenshot needs both a path and a positive frame count; without them only the window
    // check above is active.
    if (path.empty() || frames <= 0 || done) return;
    // With `frames` = 3 the first two calls return here and the third writes the picture. `done`
    // keeps further frames from writing it again.
    if (++seen < frames) return;
    done = true;
    std::string error;
    if (SaveScreenshot(world, path, &error)) vk::Log::Info("Screenshot written to \"{}\"", path);
    else vk::Log::Error("Screenshot \"{}\" failed: {}", path, error);
    world.Quit();
  }

 private:
  std::string path;
  int frames;
  int seen = 0;
  bool done = false;
};

// Bytes per second of a growing counter, over windows of about half a second.
class RateMeter {
 public:
  // The first call only sets the base, and "-" is shown until a window has ended. With 1000 bytes
  // at 10.0 s and 3000 at 10.5 s the rate is 2000 / 0.5 = "4000 B/s"; calls in between repeat the
  // last rate.
  std::string Sample(double now, uint64_t total) {
    if (start < 0) {
      start = now;
      base = total;
    } else if (now - start >= 0.5) {
      rate = static_cast<double>(total - base) / (now - start);
      start = now;
      base = total;
    }
    return rate < 0 ? std::string("-") : fmt::format("{:.0f} B/s", rate);
  }

 private:
  double start = -1, rate = -1;
  uint64_t base = 0;
};

// The overlay's lines that come from other systems (the interface system keeps frame time, frames
// per second and draw calls itself).
void AddStatSources(vk::World& world, vk::PerformanceOverlay& overlay, vk::FrameTimers* timers) {
  // Held by shared pointer so that copies of a source function go on with the same measurement.
  // Each direction needs its own meter because a meter keeps one base count.
  auto in = std::make_shared<RateMeter>(), out = std::make_shared<RateMeter>();
  // The sources keep a reference to the world, which must outlive them, and look the network
  // system up on every call, so it may be missing or be added later. Without it the text is empty.
  overlay.SetSource("net in", [&world, in] {
    auto* net = world.GetSystem<vk::NetworkSystem>();
    return net ? in->Sample(world.Time().realtimeSinceStartup, net->IncomingTotalBytes()) : std::string();
  });
  overlay.SetSource("net out", [&world, out] {
    auto* net = world.GetSystem<vk::NetworkSystem>();
    return net ? out->Sample(world.Time().realtimeSinceStartup, net->OutgoingTotalBytes()) : std::string();
  });
  // The physics line reads the world's frame timers: the fixed steps of the last frame (component
  // fixed updates, the simulation and contact callbacks) and the physics system's own share.
  if (timers && !world.GetFrameTimers()) world.SetFrameTimers(timers);
  overlay.SetSource("physics", [&world] {
    const vk::FrameTimers* t = world.GetFrameTimers();
    if (!t) return std::string();
    // The averages are in seconds: 0.0021 is shown as "2.10 ms".
    double steps = t->Phase(vk::FramePhase::FixedSteps).average * 1000.0;
    if (!t->HasSystem("PhysicsSystem")) return fmt::format("{:.2f} ms", steps);
    return fmt::format("{:.2f} ms ({:.2f} simulation)", steps, t->System("PhysicsSystem").average * 1000.0);
  });
  overlay.SetSource("ping", [&world] {
    auto* net = world.GetSystem<vk::NetworkSystem>();
    vk::NetworkConnection* c = net ? net->ClientConnection() : nullptr;
    return c ? fmt::format("{} ms", c->RoundTripMs()) : std::string();
  });
}

// No failure here stops the start. An empty content root returns silently, a missing file gives a
// warning and a refused one an error, and the built-in map stays in use.
void LoadInputMap(vk::World& world, vk::InputSystem& input) {
  const std::string& root = world.Content().Root();
  if (root.empty()) return;
  std::string path = root + "/input/inputmap.json";
  std::error_code ec;
  // The overload with an error code does not throw; a path that cannot be examined counts as
  // missing.
  if (!std::filesystem::exists(path, ec)) {
    vk::Log::Warning("No input map at \"{}\": using the built-in one", path);
    return;
  }
  std::string error;
  if (!input.LoadMap(path, &error)) vk::Log::Error("Input map refused, using the built-in one: {}", error);
}

}  // namespace

// Returns false only when the window cannot be opened. That happens before any system is added, so
// the world then has no presentation systems, though the types are registered.
bool StartPresentation(vk::World& world, const PresentationOptions& options) {
  vk::RegisterRenderTypes();
  vk::RegisterInputTypes();
  vk::RegisterAudioTypes();
  vk::RegisterUiTypes();
  windowClosed = false;

  std::unique_ptr<vk::RenderBackend> renderBackend;
  std::unique_ptr<vk::AudioBackend> audioBackend;
  vk::Window* window = nullptr;
  if (!options.headless) {
    vk::WindowOptions w;
    w.width = options.width;
    w.height = options.height;
    w.gles = options.gles;
    w.vsync = options.vsync;
    w.fullscreen = options.fullscreen;
    std::string error;
    auto gl = vk::GlRenderBackend::Create(w, &error);
    if (!gl) {
      vk::Log::Error("Cannot open the game window: {}", error);
      return false;
    }
    // Taken before the move below empties `gl`. The backend object itself does not move, so the
    // pointer stays valid while that backend lives.
    window = gl->GetWindow();
    renderBackend = std::move(gl);
    auto al = vk::OpenAlBackend::OpenDefault(&error);
    // A missing sound device is not fatal: the audio system is still added, with a null backend,
    // just as in a headless run.
    if (al) audioBackend = std::move(al);
    else vk::Log::Warning("No sound: {}", error);
  } else {
    renderBackend = std::make_unique<vk::NullRenderBackend>(options.width > 0 ? options.width : 1280,
                                                            options.height > 0 ? options.height : 720);
  }

  auto& input = world.AddSystem<vk::InputSystem>();
  LoadInputMap(world, input);
  if (window) input.AttachSdl(window->Handle());
  else input.SetScreenSize(options.width, options.height);
  world.AddSystem<vk::RenderSystem>(std::move(renderBackend));
  auto& audio = world.AddSystem<vk::AudioSystem>(std::move(audioBackend));
  // Heard from the main camera unless the scene has an AudioListener.
  audio.SetListenerFallback([&world](vk::Vector3& position, vk::Quaternion& rotation) {
    vk::Camera* cam = vk::Camera::Main(world);
    if (!cam) return false;
    position = cam->GetTransform().Position();
    rotation = cam->GetTransform().Rotation();
    return true;
  });
  // After input and rendering: it reads what input sampled and draws into the renderer's frame.
  auto& ui = world.AddSystem<vk::UiSystem>();
#if defined(__ANDROID__) || defined(VK_PHONE)
  // Phone builds show the touch controls whatever `options.touch` says.
  ui.SetShowTouchControls(true);
#else
  ui.SetShowTouchControls(options.touch);
#endif
  ui.Overlay().SetVisible(options.stats);
  AddStatSources(world, ui.Overlay(), options.timers);
  world.AddSystem<PresentationFrameEnd>(options.screenshotPath, options.frames);
  return true;
}

// Input lets go of the window handle first, because the window came from the render backend that
// is replaced last. Each system is checked for null, so this also works after a failed start.
void StopPresentation(vk::World& world) {
  if (auto* input = world.GetSystem<vk::InputSystem>()) input->AttachSdl(nullptr);
  if (auto* audio = world.GetSystem<vk::AudioSystem>()) audio->SetBackend(world, nullptr);
  if (auto* render = world.GetSystem<vk::RenderSystem>()) render->SetBackend(nullptr);
}

// Covers picture, sound and on-screen controls together; the controls get the opposite value
// because they are active when the game is not idle. Systems the world lacks are skipped.
void SetPresentationIdle(vk::World& world, bool idle) {
  if (auto* render = world.GetSystem<vk::RenderSystem>()) render->SetIdle(idle);
  if (auto* audio = world.GetSystem<vk::AudioSystem>()) audio->SetMuted(idle);
  if (auto* input = world.GetSystem<vk::InputSystem>()) input->SetOnScreenControlsActive(!idle);
}

// True only for a closed window, not when the world quits after its screenshot.
bool PresentationWantsQuit() { return windowClosed; }

// `error` may be null, in which case a missing renderer is reported by the return value alone.
bool SaveScreenshot(vk::World& world, const std::string& path, std::string* error) {
  auto* render = world.GetSystem<vk::RenderSystem>();
  if (!render) {
    if (error) *error = "there is no renderer";
    return false;
  }
  return render->SaveScreenshot(path, error);
}

// For callers that want no error text: a failure is logged here. The overload above leaves logging
// to its caller, as PresentationFrameEnd does.
bool SaveScreenshot(vk::World& world, const std::string& path) {
  std::string error;
  if (SaveScreenshot(world, path, &error)) return true;
  vk::Log::Error("Screenshot \"{}\" failed: {}", path, error);
  return false;
}
