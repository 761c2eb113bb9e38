// One frame with N mesh renderers (3 meshes x 4 colours, spread in front of the camera):
//   Frame/Null      the render system's CPU work alone (gather, cull, sort, batch) on the null backend
//   Frame/GL        the same frame drawn by the GL backend into an offscreen 320x180 target
//   BareGL/PerObject  the bare library doing the drawing naively: one draw call per object
//   BareGL/Instanced  the bare library at its best: one upload and one instanced call per mesh
// Counters: draw calls and batches per frame. Run with SDL_VIDEODRIVER=offscreen on a machine
// without a display. On llvmpipe the GL numbers include software rasterisation of a tiny target.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/GlRenderBackend.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/PrimitiveMesh.h"
#include "platform/render/RenderSystem.h"

namespace vk {
namespace {

void Populate(World& world, int count) {
  SceneObject& cam = world.CreateObject("Camera");
  cam.GetTransform().SetPosition({0, 10, -60});
  cam.GetTransform().SetEulerAngles({10, 0, 0});
  cam.AddComponent<Camera>();
  world.CreateObject("Sun").AddComponent<Light>();
  const char* meshes[] = {"box", "sphere", "capsule"};
  const Color colours[] = {Color::Red(), Color::Green(), Color::Blue(), Color::Yellow()};
  for (int i = 0; i < count; ++i) {
    SceneObject& o = world.CreateObject("Item");
    o.GetTransform().SetPosition({static_cast<float>(i % 40) * 2 - 40, static_cast<float>((i / 40) % 25) * 2, static_cast<float>(i / 1000) * 2});
    auto& r = o.AddComponent<MeshRenderer>();
    r.mesh = meshes[i % 3];
    r.material.color = colours[(i / 3) % 4];
  }
}

std::unique_ptr<GlRenderBackend> OpenGl(benchmark::State& state) {
  WindowOptions o;
  o.width = 320;
  o.height = 180;
  o.hidden = true;
  o.vsync = false;
  std::string error;
  auto b = GlRenderBackend::Create(o, &error);
  if (!b) state.SkipWithError(("no GL context: " + error).c_str());
  return b;
}

void ReportStats(benchmark::State& state, const RenderStats& s) {
  state.counters["drawCalls"] = s.drawCalls;
  state.counters["batches"] = s.batches;
  state.counters["drawn"] = s.instances;
}

// The world's own frame with the same objects and no render system: the floor under Frame/Null.
void BM_Frame_WorldOnly(benchmark::State& state) {
  World world;
  world.SetFixedFrameTime(1.0f / 60);
  Populate(world, static_cast<int>(state.range(0)));
  world.Frame();
  for (auto _ : state) world.Frame();
}
BENCHMARK(BM_Frame_WorldOnly)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_Frame_Null(benchmark::State& state) {
  World world;
  world.SetFixedFrameTime(1.0f / 60);
  auto& rs = world.AddSystem<RenderSystem>();
  Populate(world, static_cast<int>(state.range(0)));
  world.Frame();
  for (auto _ : state) world.Frame();
  ReportStats(state, rs.LastFrameStats());
}
BENCHMARK(BM_Frame_Null)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_Frame_GL(benchmark::State& state) {
  World world;
  world.SetFixedFrameTime(1.0f / 60);
  auto gl = OpenGl(state);
  if (!gl) return;
  auto& rs = world.AddSystem<RenderSystem>(std::move(gl));
  Populate(world, static_cast<int>(state.range(0)));
  world.Frame();
  for (auto _ : state) world.Frame();
  ReportStats(state, rs.LastFrameStats());
}
BENCHMARK(BM_Frame_GL)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Bare GL on the same work: the packet the render system built, drawn without our batching.
class BareGl {
 public:
  explicit BareGl(benchmark::State& state) {
    backend = OpenGl(state);
    if (!backend) return;
    gl::Load(gl, nullptr);
    std::string error;
    gl::BuildMeshProgram(gl, false, program, &error);
    gl.GenBuffers(1, &instances);
    for (const char* n : {"box", "sphere", "capsule"}) meshes.push_back(Upload(*PrimitiveMesh::Get(n)));
    gl.GenFramebuffers(1, &fbo);
    gl.GenRenderbuffers(2, rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 320, 180);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 320, 180);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    // The same camera as Populate's.
    Matrix4x4 view = Matrix4x4::Rotate(Quaternion::Euler(10, 0, 0).Inverse()) * Matrix4x4::Translate({0, -10, 60});
    viewProj = Matrix4x4::Perspective(60, 16.0f / 9, 0.3f, 1000) * view;
  }
  bool Ok() const { return backend != nullptr; }
  struct GpuMesh {
    GLuint vao, count;
  };
  GpuMesh Upload(const Mesh& m) {
    GLuint vao, vbo, ibo;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, m.vertices.size() * sizeof(MeshVertex), m.vertices.data(), GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, color)));
    gl.GenBuffers(1, &ibo);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, m.indices.size() * 4, m.indices.data(), GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, instances);
    for (GLuint i = 4; i <= 8; ++i) {
      gl.EnableVertexAttribArray(i);
      gl.VertexAttribDivisor(i, 1);
    }
    return {vao, static_cast<GLuint>(m.indices.size())};
  }
  void Frame(int count, bool instanced) {
    std::vector<InstanceData> data(count);
    for (int i = 0; i < count; ++i) {
      Matrix4x4 m = Matrix4x4::Translate({static_cast<float>(i % 40) * 2 - 40, static_cast<float>((i / 40) % 25) * 2, 0});
      std::memcpy(data[i].model, m.m, sizeof m.m);
      data[i].color[0] = data[i].color[3] = 1;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.Viewport(0, 0, 320, 180);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.UseProgram(program.id);
    gl.UniformMatrix4fv(program.viewProj, 1, GL_FALSE, viewProj.m);
    gl.BindBuffer(GL_ARRAY_BUFFER, instances);
    gl.BufferData(GL_ARRAY_BUFFER, data.size() * sizeof(InstanceData), data.data(), GL_STREAM_DRAW);
    auto point = [&](size_t first) {
      size_t base = first * sizeof(InstanceData);
      for (GLuint i = 0; i < 4; ++i)
        gl.VertexAttribPointer(4 + i, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData), reinterpret_cast<void*>(base + i * 16));
      gl.VertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData), reinterpret_cast<void*>(base + 64));
    };
    draws = 0;
    if (instanced) {
      // Instances sorted by mesh: one call per mesh.
      int per = count / 3;
      for (int k = 0; k < 3; ++k) {
        gl.BindVertexArray(meshes[k].vao);
        point(static_cast<size_t>(k) * per);
        gl.DrawElementsInstanced(GL_TRIANGLES, meshes[k].count, GL_UNSIGNED_INT, nullptr, k == 2 ? count - 2 * per : per);
        ++draws;
      }
    } else {
      for (int i = 0; i < count; ++i) {
        gl.BindVertexArray(meshes[i % 3].vao);
        point(i);
        gl.DrawElementsInstanced(GL_TRIANGLES, meshes[i % 3].count, GL_UNSIGNED_INT, nullptr, 1);
        ++draws;
      }
    }
    backend->GetWindow()->SwapBuffers();
  }
  int draws = 0;

 private:
  std::unique_ptr<GlRenderBackend> backend;  // owns the window and context
  gl::Functions gl;
  gl::MeshProgram program;
  GLuint instances = 0, fbo = 0, rb[2] = {};
  std::vector<GpuMesh> meshes;
  Matrix4x4 viewProj;
};

void BM_BareGL_PerObject(benchmark::State& state) {
  BareGl bare(state);
  if (!bare.Ok()) return;
  for (auto _ : state) bare.Frame(static_cast<int>(state.range(0)), false);
  state.counters["drawCalls"] = bare.draws;
}
BENCHMARK(BM_BareGL_PerObject)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_BareGL_Instanced(benchmark::State& state) {
  BareGl bare(state);
  if (!bare.Ok()) return;
  for (auto _ : state) bare.Frame(static_cast<int>(state.range(0)), true);
  state.counters["drawCalls"] = bare.draws;
}
BENCHMARK(BM_BareGL_Instanced)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vk
