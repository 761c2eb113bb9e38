/*
 * Draws whole frames with OpenGL into an offscreen framebuffer and copies the result to the
 * window. Create opens the window, and Init then loads the GL functions, builds the four shader
 * programs and makes the shared buffers. A frame runs BeginFrame, DrawView for each view, DrawUi
 * and EndFrame; the drawing calls rely on the target and frame number set by BeginFrame. Meshes
 * and textures are uploaded when first drawn, cached by address with their version, and dropped by
 * Collect after long disuse. Drawing methods put back the blend, scissor and depth-write state
 * they change, which later clears and the final blit depend on.
 */
#include "platform/render/GlRenderBackend.h"

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/log/Log.h"
#include "platform/render/Mesh.h"

namespace vk {

namespace {
// Frames a mesh or texture may go undrawn before its GPU copy is released.
constexpr uint64_t kEvictAfterFrames = 300;

void Uniform(const gl::Functions& gl, GLint loc, const Color& c) { gl.Uniform4f(loc, c.r, c.g, c.b, c.a); }
void Uniform3(const gl::Functions& gl, GLint loc, const Color& c) { gl.Uniform3f(loc, c.r, c.g, c.b); }
}  // namespace

std::unique_ptr<GlRenderBackend> GlRenderBackend::Create(const WindowOptions& options, std::string* error) {
  std::unique_ptr<GlRenderBackend> b(new GlRenderBackend());
  b->window = std::make_unique<Window>();
  // The window comes first because Init looks up the GL functions for its context.
  if (!b->window->Open(options, error)) return nullptr;
  if (!b->Init(error)) return nullptr;
  return b;
}

bool GlRenderBackend::Init(std::string* error) {
  std::string missing;
  if (!gl::Load(gl, &missing)) {
    if (error) *error = "the GL driver lacks " + missing;
    return false;
  }
  bool gles = window->IsGles();
  std::string e;
  // The chain stops at the first program that fails, so e holds that program's message.
  if (!gl::BuildMeshProgram(gl, gles, meshProgram, &e) || !gl::BuildLineProgram(gl, gles, lineProgram, &e) ||
      !gl::BuildSkyProgram(gl, gles, skyProgram, &e) || !gl::BuildUiProgram(gl, gles, uiProgram, &e)) {
    if (error) *error = "shader build failed: " + e;
    return false;
  }
  gl.GenBuffers(1, &instanceVbo);
  // A core profile refuses to draw without a bound vertex array, even when no attributes are read,
  // as for the sky.
  gl.GenVertexArrays(1, &emptyVao);
  gl.GenVertexArrays(1, &lineVao);
  gl.GenBuffers(1, &lineVbo);
  gl.BindVertexArray(lineVao);
  // VertexAttribPointer records the buffer bound at that moment, so lineVbo must be bound before
  // the pointers are set.
  gl.BindBuffer(GL_ARRAY_BUFFER, lineVbo);
  gl.EnableVertexAttribArray(0);
  gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), reinterpret_cast<void*>(offsetof(LineVertex, position)));
  gl.EnableVertexAttribArray(1);
  gl.VertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex), reinterpret_cast<void*>(offsetof(LineVertex, color)));
  gl.BindVertexArray(0);

  gl.GenVertexArrays(1, &uiVao);
  gl.GenBuffers(1, &uiVbo);
  gl.GenBuffers(1, &uiIbo);
  gl.BindVertexArray(uiVao);
  gl.BindBuffer(GL_ARRAY_BUFFER, uiVbo);
  // The index buffer binding is stored in the vertex array, so it is made while uiVao is bound.
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
  gl.EnableVertexAttribArray(0);
  gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, x)));
  gl.EnableVertexAttribArray(1);
  gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, u)));
  gl.EnableVertexAttribArray(2);
  // GL_TRUE scales each byte to 0..1, so 255 arrives in the shader as 1.0.
  gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, color)));
  gl.BindVertexArray(0);

  const uint8_t white[4] = {255, 255, 255, 255};
  gl.GenTextures(1, &whiteTexture);
  gl.BindTexture(GL_TEXTURE_2D, whiteTexture);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minifying filter expects mipmaps; with a single level the texture would be
  // incomplete.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  GLenum err = gl.GetError();
  if (err != GL_NO_ERROR) {
    if (error) *error = "GL error " + std::to_string(err) + " while setting up the renderer";
    return false;
  }
  Log::Info("Renderer: {}", RendererName());
  return true;
}

GlRenderBackend::~GlRenderBackend() {
  // The body runs before the members are destroyed, so the window still exists for these calls.
  if (!window || !window->IsOpen() || !gl.DeleteBuffers) return;
  for (auto& [m, g] : meshes) {
    gl.DeleteVertexArrays(1, &g.vao);
    gl.DeleteBuffers(1, &g.vbo);
    gl.DeleteBuffers(1, &g.ibo);
  }
  for (auto& [t, g] : textures) gl.DeleteTextures(1, &g.id);
  if (whiteTexture) gl.DeleteTextures(1, &whiteTexture);
  gl.DeleteBuffers(1, &instanceVbo);
  gl.DeleteBuffers(1, &lineVbo);
  gl.DeleteVertexArrays(1, &lineVao);
  gl.DeleteVertexArrays(1, &emptyVao);
  if (fbo) gl.DeleteFramebuffers(1, &fbo);
  if (colorRb) gl.DeleteRenderbuffers(1, &colorRb);
  if (depthRb) gl.DeleteRenderbuffers(1, &depthRb);
  if (meshProgram.id) gl.DeleteProgram(meshProgram.id);
  if (lineProgram.id) gl.DeleteProgram(lineProgram.id);
  if (skyProgram.id) gl.DeleteProgram(skyProgram.id);
  if (uiProgram.id) gl.DeleteProgram(uiProgram.id);
  gl.DeleteVertexArrays(1, &uiVao);
  gl.DeleteBuffers(1, &uiVbo);
  gl.DeleteBuffers(1, &uiIbo);
}

std::string GlRenderBackend::RendererName() const {
  auto str = [&](GLenum e) {
    const GLubyte* s = gl.GetString(e);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  return str(GL_RENDERER) + ", " + str(GL_VERSION);
}

void GlRenderBackend::ResizeTarget(int w, int h) {
  // Storage is rebuilt when the size changes, while the object names made below are kept until the
  // destructor.
  if (w == targetW && h == targetH && fbo) return;
  if (!fbo) {
    gl.GenFramebuffers(1, &fbo);
    gl.GenRenderbuffers(1, &colorRb);
    gl.GenRenderbuffers(1, &depthRb);
  }
  gl.BindRenderbuffer(GL_RENDERBUFFER, colorRb);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  gl.BindRenderbuffer(GL_RENDERBUFFER, depthRb);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb);
  if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    Log::Error("Render target {}x{} is incomplete", w, h);
  targetW = w;
  targetH = h;
  // The new storage holds no image yet, so ReadPixels must refuse until the next EndFrame.
  frameReady = false;
}

void GlRenderBackend::BeginFrame(int& width, int& height) {
  int w = 0, h = 0;
  window->DrawableSize(w, h);
  if (w <= 0 || h <= 0) {  // minimised: keep the last size
    w = targetW > 0 ? targetW : 1;
    h = targetH > 0 ? targetH : 1;
  }
  ResizeTarget(w, h);
  // Advanced before any drawing, so that lastFrame in the caches marks this frame.
  ++frame;
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl.Viewport(0, 0, w, h);
  // A clear obeys the scissor box and the depth mask, so both are reset before it.
  gl.Disable(GL_SCISSOR_TEST);
  gl.DepthMask(GL_TRUE);
  // Whatever no camera covers is black.
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  width = w;
  height = h;
}

// Returns the GPU copy, uploading it when the entry is new or the mesh's version has changed. An
// upload ends with no vertex array bound, so the caller binds the returned one afterwards.
GlRenderBackend::GpuMesh& GlRenderBackend::MeshFor(const Mesh& mesh) {
  GpuMesh& g = meshes[&mesh];
  g.lastFrame = frame;
  if (g.vao && g.version == mesh.Version()) return g;
  if (!g.vao) {
    gl.GenVertexArrays(1, &g.vao);
    gl.GenBuffers(1, &g.vbo);
    gl.GenBuffers(1, &g.ibo);
  }
  gl.BindVertexArray(g.vao);
  gl.BindBuffer(GL_ARRAY_BUFFER, g.vbo);
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)), mesh.vertices.data(),
                GL_STATIC_DRAW);
  auto attr = [&](GLuint loc, GLint n, size_t offset) {
    gl.EnableVertexAttribArray(loc);
    gl.VertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offset));
  };
  attr(gl::kPosition, 3, offsetof(MeshVertex, position));
  attr(gl::kNormal, 3, offsetof(MeshVertex, normal));
  attr(gl::kColor, 4, offsetof(MeshVertex, color));
  attr(gl::kUv, 2, offsetof(MeshVertex, uv));
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)), mesh.indices.data(),
                GL_STATIC_DRAW);
  // Per-instance attributes read the shared instance buffer; DrawView points them at each batch.
  gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  // Four locations carry the model matrix columns and the fifth the tint, which relies on kTint
  // being kModel0 + 4. Divisor 1 steps them once per instance instead of once per vertex.
  for (GLuint i = 0; i < 5; ++i) {
    gl.EnableVertexAttribArray(gl::kModel0 + i);
    gl.VertexAttribDivisor(gl::kModel0 + i, 1);
  }
  gl.BindVertexArray(0);
  g.indexCount = static_cast<GLsizei>(mesh.indices.size());
  g.version = mesh.Version();
  return g;
}

// A cache hit returns the id without binding it, so callers bind the result themselves. Changed
// pixels reuse the id and replace its storage.
GLuint GlRenderBackend::TextureFor(const Texture* texture) {
  if (!texture || texture->Empty()) return whiteTexture;
  GpuTexture& g = textures[texture];
  g.lastFrame = frame;
  if (g.id && g.version == texture->Version()) return g.id;
  if (!g.id) gl.GenTextures(1, &g.id);
  gl.BindTexture(GL_TEXTURE_2D, g.id);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->Width(), texture->Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                texture->Pixels().data());
  bool point = texture->FilterMode() == Texture::Filter::Point;
  // Each upload replaces level 0, so the smaller levels must be rebuilt or they would show old
  // pixels.
  if (!point) gl.GenerateMipmap(GL_TEXTURE_2D);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, point ? GL_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  g.version = texture->Version();
  return g.id;
}

void GlRenderBackend::SetFogUniforms(GLint on, GLint colour, GLint range, GLint cameraPos, const ViewPacket& v) {
  gl.Uniform1i(on, v.fog ? 1 : 0);
  Uniform(gl, colour, v.fogColor);
  gl.Uniform2f(range, v.fogStart, v.fogEnd);
  gl.Uniform3f(cameraPos, v.cameraPosition.x, v.cameraPosition.y, v.cameraPosition.z);
}

void GlRenderBackend::DrawView(const ViewPacket& v, RenderStats& stats) {
  if (v.viewport[2] <= 0 || v.viewport[3] <= 0) return;
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl.Viewport(v.viewport[0], v.viewport[1], v.viewport[2], v.viewport[3]);
  // A clear ignores the viewport; the scissor box is what keeps one camera's clear off the pixels
  // of others.
  gl.Scissor(v.viewport[0], v.viewport[1], v.viewport[2], v.viewport[3]);
  gl.Enable(GL_SCISSOR_TEST);
  gl.DepthMask(GL_TRUE);
  switch (v.clear) {
    case CameraClearFlags::Skybox:
      gl.ClearColor(v.skyHorizon.r, v.skyHorizon.g, v.skyHorizon.b, 1);
      gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClearFlags::SolidColor:
      gl.ClearColor(v.background.r, v.background.g, v.background.b, v.background.a);
      gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    // Keeps the colours already drawn but lets this view cover them whatever their depth.
    case CameraClearFlags::Depth:
      gl.Clear(GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClearFlags::Nothing:
      break;
  }

  if (v.clear == CameraClearFlags::Skybox) {
    // Direction only: drop the view's translation so the sky stays at infinity.
    Matrix4x4 rot = v.view;
    // The matrix is column-major, so elements 12 to 14 hold the translation.
    rot.m[12] = rot.m[13] = rot.m[14] = 0;
    Matrix4x4 inv = (v.projection * rot).Inverse();
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    gl.DepthMask(GL_FALSE);
    gl.UseProgram(skyProgram.id);
    gl.UniformMatrix4fv(skyProgram.invViewProj, 1, GL_FALSE, inv.m);
    Uniform(gl, skyProgram.zenith, v.skyZenith);
    Uniform(gl, skyProgram.horizon, v.skyHorizon);
    Uniform(gl, skyProgram.ground, v.skyGround);
    gl.BindVertexArray(emptyVao);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    gl.DepthMask(GL_TRUE);
  }

  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LEQUAL);
  gl.Enable(GL_CULL_FACE);
  gl.CullFace(GL_BACK);
  gl.FrontFace(GL_CW);  // left-handed meshes: clockwise is the front

  if (!v.batches.empty()) {
    // The instances of all batches go up in one buffer; each batch then reads from its
    // firstInstance on.
    gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.instances.size() * sizeof(InstanceData)), v.instances.data(),
                  GL_STREAM_DRAW);
    gl.UseProgram(meshProgram.id);
    gl.UniformMatrix4fv(meshProgram.viewProj, 1, GL_FALSE, v.viewProjection.m);
    // Without a light the colour sent is black, and Down just keeps the direction a usable vector.
    Vector3 ld = v.hasLight ? v.lightDirection : Vector3::Down();
    gl.Uniform3f(meshProgram.lightDir, ld.x, ld.y, ld.z);
    Uniform3(gl, meshProgram.lightColor, v.hasLight ? v.lightColor : Color::Black());
    Uniform3(gl, meshProgram.ambient, v.ambient);
    SetFogUniforms(meshProgram.fogOn, meshProgram.fogColor, meshProgram.fogRange, meshProgram.cameraPos, v);
    gl.Uniform1i(meshProgram.texture, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    // Tracks the blend state so that GL is told about changes alone. Transparent batches test
    // depth but do not write it, so one does not hide another drawn after it; they still blend in
    // batch order.
    bool blending = false;
    for (const DrawBatch& b : v.batches) {
      if (b.transparent != blending) {
        blending = b.transparent;
        if (blending) {
          gl.Enable(GL_BLEND);
          gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
          gl.DepthMask(GL_FALSE);
        } else {
          gl.Disable(GL_BLEND);
          gl.DepthMask(GL_TRUE);
        }
      }
      GpuMesh& m = MeshFor(*b.mesh);
      gl.BindVertexArray(m.vao);
      gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
      // GLES 3.0 has no draw call with a base instance, so the attribute pointers are moved
      // instead: a batch with firstInstance 10 starts 10 * sizeof(InstanceData) bytes in.
      size_t base = static_cast<size_t>(b.firstInstance) * sizeof(InstanceData);
      // A 4 x 4 matrix attribute takes four locations, one column each, 16 bytes apart.
      for (GLuint i = 0; i < 4; ++i)
        gl.VertexAttribPointer(gl::kModel0 + i, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                               reinterpret_cast<void*>(base + offsetof(InstanceData, model) + i * 4 * sizeof(float)));
      gl.VertexAttribPointer(gl::kTint, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                             reinterpret_cast<void*>(base + offsetof(InstanceData, color)));
      gl.BindTexture(GL_TEXTURE_2D, TextureFor(b.texture));
      gl.Uniform1i(meshProgram.unlit, b.unlit ? 1 : 0);
      // With an index buffer in the vertex array, nullptr means byte offset 0, not a client
      // pointer.
      gl.DrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(b.instanceCount));
      ++stats.drawCalls;
    }
    // The last batch may have been transparent, and a depth clear does nothing while depth writes
    // are off.
    gl.Disable(GL_BLEND);
    gl.DepthMask(GL_TRUE);
  }

  if (!v.lineVertices.empty()) {
    // Lines arrive as triangles, which must show whichever way they wind.
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(lineProgram.id);
    gl.UniformMatrix4fv(lineProgram.viewProj, 1, GL_FALSE, v.viewProjection.m);
    SetFogUniforms(lineProgram.fogOn, lineProgram.fogColor, lineProgram.fogRange, lineProgram.cameraPos, v);
    gl.BindVertexArray(lineVao);
    gl.BindBuffer(GL_ARRAY_BUFFER, lineVbo);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.lineVertices.size() * sizeof(LineVertex)), v.lineVertices.data(),
                  GL_STREAM_DRAW);
    gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.lineVertices.size()));
    ++stats.drawCalls;
    gl.Disable(GL_BLEND);
  }
  gl.BindVertexArray(0);
  gl.Disable(GL_SCISSOR_TEST);
}

// Covers the whole target on top of what the views drew. Depth testing is off, so commands paint
// over each other in list order.
void GlRenderBackend::DrawUi(const UiDrawList& list, RenderStats& stats) {
  if (list.commands.empty() || targetW <= 0 || targetH <= 0) return;
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl.Viewport(0, 0, targetW, targetH);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_CULL_FACE);
  gl.DepthMask(GL_FALSE);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Enable(GL_SCISSOR_TEST);
  gl.UseProgram(uiProgram.id);
  // Pixels with the origin at the top left onto clip space.
  float w = static_cast<float>(targetW), h = static_cast<float>(targetH);
  // Column-major. On an 800 x 600 target, (0, 0) maps to (-1, 1), (400, 300) to (0, 0) and (800,
  // 600) to (1, -1).
  const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
  gl.UniformMatrix4fv(uiProgram.projection, 1, GL_FALSE, projection);
  gl.Uniform1i(uiProgram.texture, 0);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindVertexArray(uiVao);
  gl.BindBuffer(GL_ARRAY_BUFFER, uiVbo);
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(UiVertex)), list.vertices.data(),
                GL_STREAM_DRAW);
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
  gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.indices.size() * sizeof(uint32_t)), list.indices.data(),
                GL_STREAM_DRAW);
  for (const UiDrawCommand& c : list.commands) {
    if (c.indexCount == 0) continue;
    // clip holds left, top, right and bottom edges. The first two round down and the last two up,
    // so partly covered pixels stay: 10.2 to 20.3 becomes 10 to 21.
    int x0 = std::max(0, static_cast<int>(c.clip[0])), y0 = std::max(0, static_cast<int>(c.clip[1]));
    int x1 = std::min(targetW, static_cast<int>(c.clip[2] + 0.999f)), y1 = std::min(targetH, static_cast<int>(c.clip[3] + 0.999f));
    if (x1 <= x0 || y1 <= y0) continue;
    // GL's scissor origin is the lower left, so y is flipped: with height 600, rows 10 to 50 give
    // y 550 and height 40.
    gl.Scissor(x0, targetH - y1, x1 - x0, y1 - y0);
    gl.BindTexture(GL_TEXTURE_2D, TextureFor(c.texture));
    // The last argument is a byte offset: firstIndex 6 becomes 24.
    gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_INT,
                    reinterpret_cast<void*>(static_cast<size_t>(c.firstIndex) * sizeof(uint32_t)));
    ++stats.drawCalls;
  }
  gl.BindVertexArray(0);
  // Left on, the last command's box would also cut the blit in EndFrame.
  gl.Disable(GL_SCISSOR_TEST);
  gl.Disable(GL_BLEND);
  gl.DepthMask(GL_TRUE);
}

// Releases GPU copies by the frame they were last drawn in. EndFrame calls this every 60 frames,
// so a mesh last drawn in frame 100 is kept at 360 and released at 420. If it is drawn again
// later, MeshFor or TextureFor uploads it anew.
void GlRenderBackend::Collect() {
  for (auto it = meshes.begin(); it != meshes.end();) {
    if (frame - it->second.lastFrame > kEvictAfterFrames) {
      gl.DeleteVertexArrays(1, &it->second.vao);
      gl.DeleteBuffers(1, &it->second.vbo);
      gl.DeleteBuffers(1, &it->second.ibo);
      it = meshes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures.begin(); it != textures.end();) {
    if (frame - it->second.lastFrame > kEvictAfterFrames) {
      gl.DeleteTextures(1, &it->second.id);
      it = textures.erase(it);
    } else {
      ++it;
    }
  }
}

void GlRenderBackend::EndFrame() {
  // The blit reads the offscreen target and writes framebuffer 0, the window's own. The window
  // size is asked again because it may have changed since BeginFrame; the image is then stretched
  // to fit.
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  int w = 0, h = 0;
  window->DrawableSize(w, h);
  if (w > 0 && h > 0)
    gl.BlitFramebuffer(0, 0, targetW, targetH, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  window->SwapBuffers();
  frameReady = true;
  if (frame % 60 == 0) Collect();
  // GL keeps an error until it is asked for, so the call that caused it may be anywhere in the
  // frame.
  GLenum err = gl.GetError();
  if (err != GL_NO_ERROR) Log::Warning("GL error 0x{:x} during frame {}", err, frame);
}

bool GlRenderBackend::ReadPixels(Texture& out, std::string* error) {
  // frameReady means that an EndFrame has completed at the current target size.
  if (!frameReady || targetW <= 0 || targetH <= 0) {
    if (error) *error = "no finished frame to read";
    return false;
  }
  Texture image(targetW, targetH);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL returns rows bottom first, so row 0 of the image is the lowest row on screen.
  gl.ReadPixels(0, 0, targetW, targetH, GL_RGBA, GL_UNSIGNED_BYTE, image.MutablePixels().data());
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  out = std::move(image);
  return true;
}

}  // namespace vk
