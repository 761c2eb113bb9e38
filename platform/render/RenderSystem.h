#pragma once
// The render system (World "Render" slot): every frame it gathers the enabled cameras in depth order,
// the scene's render settings and sun light, the visible mesh renderers and the line renderers, and
// hands one packet per camera to its backend.
//
// Batching: mesh renderers are sorted by (transparent, mesh, texture, unlit); each run of equal keys
// becomes one instanced draw call whose per-instance data is the model matrix and the colour. So a
// thousand boxes in a few colours cost one draw call, not a thousand. Renderers whose bounding sphere
// lies outside a camera's frustum are skipped for that camera.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/WorldSystem.h"
#include "platform/render/RenderBackend.h"

namespace vk {

class World;
class MeshRenderer;
class LineRenderer;
class Renderer;
class Camera;

class RenderSystem final : public WorldSystem {
 public:
  // No backend = the null backend.
  explicit RenderSystem(std::unique_ptr<RenderBackend> backend = nullptr);
  ~RenderSystem() override;

  // Draws the 3-D views; the frame stays open for interfaces until AfterGui presents it.
  void Render(World& world) override;
  // Draws the interface overlays over the views, then presents the frame.
  void AfterGui(World& world) override;
  // Presents a frame that Render opened and nothing has presented yet (no-op otherwise).
  void PresentPending();

  // Overlays are drawn in ascending `order` (ties in order of addition). The render system does not
  // own them; remove one before it is destroyed.
  void AddOverlay(UiOverlay* overlay, int order = 0);
  void RemoveOverlay(UiOverlay* overlay);

  RenderBackend& Backend() { return *backend; }
  // Replaces the backend (null = the null backend); the old one, and its window, close.
  void SetBackend(std::unique_ptr<RenderBackend> b);
  const RenderStats& LastFrameStats() const { return stats; }
  uint64_t FramesRendered() const { return frames; }

  // The last rendered frame's pixels; false (with the reason) under the null backend or before the
  // first frame.
  bool ReadPixels(Texture& out, std::string* error);
  // Writes the last rendered frame as a PNG. The path must end in ".png".
  bool SaveScreenshot(const std::string& path, std::string* error);

  // A texture named by a material: <content root>/textures/<name>, loaded once. Names are checked
  // (relative, no "..", plain characters) so content can never read outside its folder. Null when
  // the name is refused or the file cannot be read (logged once per name).
  TexturePtr FindTexture(World& world, const std::string& name);

  void SetFrustumCulling(bool on) { culling = on; }

  // Idle (a headless host): frames are neither gathered nor drawn; the last frame's stats read zero.
  void SetIdle(bool on) { idle = on; }
  bool Idle() const { return idle; }

 private:
  struct Item {
    MeshRenderer* renderer;
    const Mesh* mesh;
    const Texture* texture;
    bool unlit;
    bool transparent;
    Matrix4x4 model;
    Vector3 center;
    float radius;
    Color color;
  };
  void Scan(World& world);
  void GatherMeshes(World& world);
  void BuildView(World& world, Camera& camera, int width, int height);
  void AddLines(World& world, const Vector3& cameraPos);

  std::unique_ptr<RenderBackend> backend;
  std::vector<Item> items;
  std::vector<uint32_t> order;
  std::vector<LineRenderer*> lines;
  std::vector<Renderer*> renderers;
  std::vector<Camera*> cameras;
  class Light* light = nullptr;
  class RenderSettings* settings = nullptr;
  std::vector<Vector3> linePoints;
  ViewPacket packet;
  RenderStats stats;
  uint64_t frames = 0;
  bool culling = true;
  std::map<std::string, TexturePtr, std::less<>> textures;
  std::vector<std::pair<int, UiOverlay*>> overlays;
  UiDrawList uiScratch;
  int frameW = 0, frameH = 0;
  bool frameOpen = false;
  bool idle = false;
};

}  // namespace vk
