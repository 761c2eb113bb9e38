#pragma once
// What the render system hands a backend for one camera: the view, the lighting and the batched draw
// lists, all in plain data so the null and GL backends see exactly the same work.
#include <cstdint>
#include <vector>

#include "platform/math/Color.h"
#include "platform/math/Matrix4x4.h"
#include "platform/math/Vector3.h"
#include "platform/render/Camera.h"

namespace vk {

class Mesh;
class Texture;

// Per-instance data of a mesh batch: model matrix (column-major) and colour (material x tint).
struct InstanceData {
  float model[16];
  float color[4];
};

// One instanced draw: `instanceCount` copies of `mesh` from instances[firstInstance].
struct DrawBatch {
  const Mesh* mesh = nullptr;
  const Texture* texture = nullptr;  // null = plain white
  bool unlit = false;
  bool transparent = false;          // alpha blended, drawn after the opaque batches
  uint32_t firstInstance = 0;
  uint32_t instanceCount = 0;
};

struct LineVertex {
  float position[3];
  float color[4];
};

struct ViewPacket {
  int viewport[4] = {0, 0, 0, 0};  // x, y, width, height in pixels, origin lower left
  CameraClearFlags clear = CameraClearFlags::Skybox;
  Color background;
  Matrix4x4 view;
  Matrix4x4 projection;
  Matrix4x4 viewProjection;
  Vector3 cameraPosition;
  // Sky gradient, already tinted.
  Color skyZenith, skyHorizon, skyGround;
  Color ambient;
  bool hasLight = false;
  Vector3 lightDirection = Vector3::Down();  // the way the light travels (unit)
  Color lightColor = Color::Black();          // colour x intensity
  bool fog = false;
  Color fogColor;
  float fogStart = 0, fogEnd = 1;
  std::vector<DrawBatch> batches;       // opaque first, then transparent
  std::vector<InstanceData> instances;
  std::vector<LineVertex> lineVertices;  // triangle list (ribbons)
};

struct RenderStats {
  int cameras = 0;
  int drawCalls = 0;     // sky + batches + line lists, as issued to the GPU
  int batches = 0;
  int instances = 0;     // mesh renderers drawn (after culling), summed over cameras
  int culled = 0;        // mesh renderers skipped by the view frustum, summed over cameras
  int64_t triangles = 0;
  int lineVertices = 0;
};

}  // namespace vk
