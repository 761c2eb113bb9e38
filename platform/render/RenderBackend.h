#pragma once
// Where the render system's per-camera packets go: the GL backend draws them, the null backend
// (headless hosts, CPU benchmarks) only counts them.
#include <memory>
#include <string>

#include "platform/render/RenderTypes.h"
#include "platform/render/Texture.h"
#include "platform/render/UiDrawData.h"

namespace vk {

class Window;

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual const char* Name() const = 0;
  virtual bool IsNull() const { return false; }
  // Starts a frame and reports the target size in pixels.
  virtual void BeginFrame(int& width, int& height) = 0;
  virtual void DrawView(const ViewPacket& view, RenderStats& stats) = 0;
  // Draws interface geometry over everything drawn so far this frame (one draw call per command).
  // Backends without pixels only count the calls.
  virtual void DrawUi(const UiDrawList& list, RenderStats& stats) {
    stats.drawCalls += static_cast<int>(list.commands.size());
  }
  // Finishes the frame (shows it in the window, if there is one).
  virtual void EndFrame() = 0;
  // Pixels of the last finished frame (bottom row first). False with the reason when there are none.
  virtual bool ReadPixels(Texture& out, std::string* error) = 0;
  // The window drawn into, if any.
  virtual Window* GetWindow() { return nullptr; }
};

class NullRenderBackend final : public RenderBackend {
 public:
  explicit NullRenderBackend(int width = 1280, int height = 720) : width(width), height(height) {}
  const char* Name() const override { return "null"; }
  bool IsNull() const override { return true; }
  void BeginFrame(int& w, int& h) override {
    w = width;
    h = height;
  }
  // Counts the draw calls the GL backend would issue for the same packet.
  void DrawView(const ViewPacket& view, RenderStats& stats) override;
  void EndFrame() override {}
  bool ReadPixels(Texture&, std::string* error) override {
    if (error) *error = "the null renderer keeps no pixels (headless)";
    return false;
  }
  void SetSize(int w, int h) {
    width = w;
    height = h;
  }

 private:
  int width, height;
};

}  // namespace vk
