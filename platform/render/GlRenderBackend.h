#pragma once
// Draws the render system's packets with OpenGL 3.3 core or GLES 3.0 into an offscreen framebuffer
// the size of the window's drawable, then copies it to the window. Drawing into our own framebuffer
// makes screenshots and golden images independent of the window system (the offscreen video driver
// gives the same pixels as a real display).
//
// GPU copies of meshes and textures are cached by address and version and dropped when a mesh or
// texture has not been drawn for a few hundred frames.
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/render/GlFunctions.h"
#include "platform/render/GlShaders.h"
#include "platform/render/RenderBackend.h"
#include "platform/render/Window.h"

namespace vk {

class GlRenderBackend final : public RenderBackend {
 public:
  // Opens a window with the options and sets up GL; null with the reason on failure.
  static std::unique_ptr<GlRenderBackend> Create(const WindowOptions& options, std::string* error);
  ~GlRenderBackend() override;

  const char* Name() const override { return window->IsGles() ? "GLES 3.0" : "GL 3.3 core"; }
  void BeginFrame(int& width, int& height) override;
  void DrawView(const ViewPacket& view, RenderStats& stats) override;
  void DrawUi(const UiDrawList& list, RenderStats& stats) override;
  void EndFrame() override;
  bool ReadPixels(Texture& out, std::string* error) override;
  Window* GetWindow() override { return window.get(); }

  // GL_RENDERER / GL_VERSION of the context.
  std::string RendererName() const;
  // Meshes and textures resident on the GPU.
  size_t CachedMeshes() const { return meshes.size(); }
  size_t CachedTextures() const { return textures.size(); }

 private:
  GlRenderBackend() = default;
  bool Init(std::string* error);
  void ResizeTarget(int width, int height);
  struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    uint64_t version = 0;
    uint64_t lastFrame = 0;
  };
  struct GpuTexture {
    GLuint id = 0;
    uint64_t version = 0;
    uint64_t lastFrame = 0;
  };
  GpuMesh& MeshFor(const Mesh& mesh);
  GLuint TextureFor(const Texture* texture);
  void SetFogUniforms(GLint on, GLint colour, GLint range, GLint cameraPos, const ViewPacket& view);
  void Collect();

  std::unique_ptr<Window> window;
  gl::Functions gl;
  gl::MeshProgram meshProgram;
  gl::LineProgram lineProgram;
  gl::SkyProgram skyProgram;
  gl::UiProgram uiProgram;
  GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
  GLuint fbo = 0, colorRb = 0, depthRb = 0;
  int targetW = 0, targetH = 0;
  GLuint instanceVbo = 0, lineVao = 0, lineVbo = 0, emptyVao = 0, whiteTexture = 0;
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::unordered_map<const Texture*, GpuTexture> textures;
  uint64_t frame = 0;
  bool frameReady = false;
};

}  // namespace vk
