/*
 * Turns a world into one packet per camera and passes each packet to the backend. Render scans the
 * world, sets sky, fog and light in the shared packet, gathers the drawable items once, then culls
 * and batches them for each camera in depth order. The frame then stays open: AfterGui draws the
 * overlays on top and presents it, and the next Render or a pixel read presents it if that has not
 * happened. The gathered lists hold raw pointers into the world and are rebuilt before they are
 * used.
 */
#include "platform/render/RenderSystem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/core/ContentDatabase.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Screen.h"

namespace vk {

namespace {

struct Plane {
  float a, b, c, d;
};

// The six clip planes of a view-projection matrix (normals point inwards, normalised).
void FrustumPlanes(const Matrix4x4& m, Plane out[6]) {
  // A clip-space point is inside when x, y and z each lie between -w and w. Row 3 yields w and row
  // 0 yields x, so x >= -w becomes dot(r3 + r0, p) >= 0, and the other five follow the same way.
  Vector4 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
  Vector4 p[6] = {{r3.x + r0.x, r3.y + r0.y, r3.z + r0.z, r3.w + r0.w}, {r3.x - r0.x, r3.y - r0.y, r3.z - r0.z, r3.w - r0.w},
                  {r3.x + r1.x, r3.y + r1.y, r3.z + r1.z, r3.w + r1.w}, {r3.x - r1.x, r3.y - r1.y, r3.z - r1.z, r3.w - r1.w},
                  {r3.x + r2.x, r3.y + r2.y, r3.z + r2.z, r3.w + r2.w}, {r3.x - r2.x, r3.y - r2.y, r3.z - r2.z, r3.w - r2.w}};
  for (int i = 0; i < 6; ++i) {
    // Unit-length normals make the plane equation a true distance, which SphereVisible compares
    // with a radius. A near-zero length is replaced to avoid dividing by it.
    float len = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y + p[i].z * p[i].z);
    if (len < 1e-12f) len = 1;
    out[i] = {p[i].x / len, p[i].y / len, p[i].z / len, p[i].w / len};
  }
}

// Rejects a sphere only if it lies wholly behind one plane: with r = 1, a distance of -0.5 passes
// and -1.5 fails. One just outside a frustum corner may still pass, which costs a draw but loses
// nothing visible.
bool SphereVisible(const Plane planes[6], const Vector3& c, float r) {
  for (int i = 0; i < 6; ++i)
    if (planes[i].a * c.x + planes[i].b * c.y + planes[i].c * c.z + planes[i].d < -r) return false;
  return true;
}

void Store(float* dst, const Color& c) {
  dst[0] = c.r;
  dst[1] = c.g;
  dst[2] = c.b;
  dst[3] = c.a;
}

// Decides whether a name may be joined to the texture folder: "rocks/wall.png" may, while an
// absolute path, a name containing ".." or one with a backslash, colon or space may not.
bool SafeTextureName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name[0] == '/' || name.find("..") != std::string::npos) return false;
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '/')) return false;
  }
  return true;
}

}  // namespace

RenderSystem::RenderSystem(std::unique_ptr<RenderBackend> b) : backend(std::move(b)) {
  if (!backend) backend = std::make_unique<NullRenderBackend>();
}

RenderSystem::~RenderSystem() = default;

void RenderSystem::SetBackend(std::unique_ptr<RenderBackend> b) {
  backend = b ? std::move(b) : std::make_unique<NullRenderBackend>();
  // The new backend has no finished or open frame, so ReadPixels must report nothing rendered and
  // EndFrame must not be called without a BeginFrame.
  frames = 0;
  frameOpen = false;
}

TexturePtr RenderSystem::FindTexture(World& world, const std::string& name) {
  auto it = textures.find(name);
  if (it != textures.end()) return it->second;
  TexturePtr tex;
  if (!SafeTextureName(name)) {
    Log::Error("Texture name \"{}\" refused: it must be a relative path of letters, digits, '_', '-', '.', '/'", name);
  } else {
    std::string error;
    std::string path = world.Content().Root() + "/textures/" + name;
    tex = Texture::LoadFile(path, &error);
    if (!tex) Log::Error("Texture \"{}\" could not be loaded: {}", name, error);
  }
  // Failures are cached as null too, so a bad name is logged once and not tried again every frame.
  // The map's reference also keeps alive the raw texture pointers stored in items.
  textures.emplace(name, tex);
  return tex;
}

void RenderSystem::Scan(World& world) {
  // The world's per-type index hands over exactly the renderers, cameras, lights and settings
  // (in find order): the frame never walks the scene's other objects.
  renderers.clear();
  cameras.clear();
  light = nullptr;
  settings = nullptr;
  world.ForEachComponent<Renderer>([&](Renderer& r) {
    if (r.Enabled()) renderers.push_back(&r);
  });
  world.ForEachComponent<Camera>([&](Camera& c) {
    if (c.Enabled()) cameras.push_back(&c);
  });
  world.ForEachComponent<Light>([&](Light& l) {
    if (!light && l.Enabled() && l.type == LightType::Directional) light = &l;
  });
  world.ForEachComponent<RenderSettings>([&](RenderSettings& r) {
    if (!settings && r.Enabled()) settings = &r;
  });
  // Lower depth is drawn first; the stable sort keeps cameras of equal depth in the order they
  // were found.
  std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
}

void RenderSystem::GatherMeshes(World& world) {
  items.clear();
  lines.clear();
  for (Renderer* r : renderers) {
    if (r->RendererKind() == Renderer::Kind::Line) {
      lines.push_back(static_cast<LineRenderer*>(r));
      continue;
    }
    // Any kind other than Line is taken to be a MeshRenderer, so a new kind needs its own branch
    // before this cast.
    auto* mr = static_cast<MeshRenderer*>(r);
    const MeshPtr& mesh = mr->GetMesh();
    if (!mesh || mesh->indices.empty()) continue;
    Item it;
    it.renderer = mr;
    it.mesh = mesh.get();
    const Material& mat = mr->material;
    const Texture* tex = mat.textureOverride.get();
    if (!tex && !mat.texture.empty()) tex = FindTexture(world, mat.texture).get();
    it.texture = tex;
    it.unlit = mat.unlit;
    it.color = mat.color * mat.GetColor("_Tint");
    it.transparent = it.color.a < 0.999f;
    it.model = mr->GetTransform().LocalToWorldMatrix();
    it.center = it.model.MultiplyPoint3x4(mesh->LocalBounds().center);
    // The first three columns of the matrix give the scale along each axis. The largest one scales
    // the radius so the sphere still encloses a stretched mesh: a unit box, radius 0.866, scaled
    // by (1, 3, 2) gets 2.598.
    float sx = Vector3{it.model.m[0], it.model.m[1], it.model.m[2]}.Magnitude();
    float sy = Vector3{it.model.m[4], it.model.m[5], it.model.m[6]}.Magnitude();
    float sz = Vector3{it.model.m[8], it.model.m[9], it.model.m[10]}.Magnitude();
    it.radius = mesh->BoundingRadius() * std::max({sx, sy, sz});
    items.push_back(it);
  }
  order.resize(items.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // Opaque items come first, then equal mesh, texture and shading sit side by side, which
  // BuildView needs to merge them. Pointer order serves only for grouping, and the index settles
  // ties, since std::sort does not keep equal items in order.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const Item& x = items[a];
    const Item& y = items[b];
    if (x.transparent != y.transparent) return y.transparent;
    if (x.mesh != y.mesh) return x.mesh < y.mesh;
    if (x.texture != y.texture) return x.texture < y.texture;
    if (x.unlit != y.unlit) return y.unlit;
    return a < b;
  });
}

// Builds camera-facing quads for each line, six vertices per segment. It appends to the packet, so
// BuildView must have cleared the line vertices first.
void RenderSystem::AddLines(World& world, const Vector3& cameraPos) {
  for (LineRenderer* line : lines) {
    size_t n = line->positions.size();
    if (n < 2) continue;
    linePoints.resize(n);
    const Transform& t = line->GetTransform();
    for (size_t i = 0; i < n; ++i)
      linePoints[i] = line->useWorldSpace ? line->positions[i] : t.TransformPoint(line->positions[i]);
    // A loop adds the segment from the last point to the first, through the modulo below: 4 points
    // make 4 segments instead of 3.
    size_t segments = line->loop ? n : n - 1;
    for (size_t s = 0; s < segments; ++s) {
      const Vector3& a = linePoints[s];
      const Vector3& b = linePoints[(s + 1) % n];
      float ta = static_cast<float>(s) / segments, tb = static_cast<float>(s + 1) / segments;
      float wa = math::LerpUnclamped(line->startWidth, line->endWidth, ta) * 0.5f;
      float wb = math::LerpUnclamped(line->startWidth, line->endWidth, tb) * 0.5f;
      Color ca = Color::LerpUnclamped(line->startColor, line->endColor, ta);
      Color cb = Color::LerpUnclamped(line->startColor, line->endColor, tb);
      Vector3 dir = b - a;
      Vector3 mid = (a + b) * 0.5f;
      // Perpendicular to both the segment and the view direction, so the quad turns its flat side
      // to the camera.
      Vector3 side = Vector3::Cross(dir, cameraPos - mid).Normalized();
      if (side.SqrMagnitude() == 0) continue;  // seen end-on or zero length
      Vector3 q[4] = {a - side * wa, a + side * wa, b + side * wb, b - side * wb};
      Color qc[4] = {ca, ca, cb, cb};
      const int tri[6] = {0, 1, 2, 0, 2, 3};
      for (int k : tri) {
        LineVertex v;
        v.position[0] = q[k].x;
        v.position[1] = q[k].y;
        v.position[2] = q[k].z;
        Store(v.color, qc[k]);
        packet.lineVertices.push_back(v);
      }
    }
  }
}

void RenderSystem::BuildView(World& world, Camera& camera, int width, int height) {
  packet.batches.clear();
  packet.instances.clear();
  packet.lineVertices.clear();

  Vector4 r = camera.PixelRect(width, height);
  packet.viewport[0] = static_cast<int>(std::lround(r.x));
  packet.viewport[1] = static_cast<int>(std::lround(r.y));
  packet.viewport[2] = static_cast<int>(std::lround(r.z));
  packet.viewport[3] = static_cast<int>(std::lround(r.w));
  float aspect = r.w > 0 ? r.z / r.w : 1;
  packet.clear = camera.clearFlags;
  packet.background = camera.backgroundColor;
  packet.view = camera.WorldToCameraMatrix();
  packet.projection = camera.ProjectionMatrix(aspect);
  packet.viewProjection = packet.projection * packet.view;
  packet.cameraPosition = camera.GetTransform().Position();

  Plane planes[6];
  FrustumPlanes(packet.viewProjection, planes);
  DrawBatch batch;
  bool open = false;
  for (uint32_t idx : order) {
    const Item& it = items[idx];
    if (culling && !SphereVisible(planes, it.center, it.radius)) {
      ++stats.culled;
      continue;
    }
    // Sorted order lets one pass find the batches: a change of key closes the current one, and the
    // new one starts at the present instance count. Three boxes of one look and then a sphere give
    // a batch at 0 with 3 instances and one at 3 with 1.
    if (!open || batch.mesh != it.mesh || batch.texture != it.texture || batch.unlit != it.unlit ||
        batch.transparent != it.transparent) {
      if (open) packet.batches.push_back(batch);
      batch = DrawBatch{it.mesh, it.texture, it.unlit, it.transparent, static_cast<uint32_t>(packet.instances.size()), 0};
      open = true;
    }
    InstanceData inst;
    std::memcpy(inst.model, it.model.m, sizeof inst.model);
    Store(inst.color, it.color);
    packet.instances.push_back(inst);
    ++batch.instanceCount;
    stats.triangles += static_cast<int64_t>(it.mesh->TriangleCount());
  }
  if (open) packet.batches.push_back(batch);
  stats.instances += static_cast<int>(packet.instances.size());
  stats.batches += static_cast<int>(packet.batches.size());

  AddLines(world, packet.cameraPosition);
  stats.lineVertices += static_cast<int>(packet.lineVertices.size());
  backend->DrawView(packet, stats);
}

void RenderSystem::AddOverlay(UiOverlay* overlay, int order) {
  if (!overlay) return;
  // Removing first makes a repeated add move the overlay instead of listing it twice. The upper
  // bound puts it after others of equal order, so later additions are drawn on top. Only the
  // pointer is kept, so the overlay must be removed before it is destroyed.
  RemoveOverlay(overlay);
  auto it = std::upper_bound(overlays.begin(), overlays.end(), order,
                             [](int o, const std::pair<int, UiOverlay*>& e) { return o < e.first; });
  overlays.insert(it, {order, overlay});
}

void RenderSystem::RemoveOverlay(UiOverlay* overlay) {
  overlays.erase(std::remove_if(overlays.begin(), overlays.end(), [&](auto& e) { return e.second == overlay; }),
                 overlays.end());
}

void RenderSystem::AfterGui(World& world) {
  if (!frameOpen) return;
  for (size_t i = 0; i < overlays.size(); ++i) {
    uiScratch.Clear();
    overlays[i].second->BuildUi(uiScratch, frameW, frameH);
    if (!uiScratch.Empty()) backend->DrawUi(uiScratch, stats);
  }
  PresentPending();
}

void RenderSystem::PresentPending() {
  if (!frameOpen) return;
  frameOpen = false;
  backend->EndFrame();
  ++frames;
}

void RenderSystem::Render(World& world) {
  PresentPending();  // a frame whose interface pass never came
  if (idle) {
    stats = RenderStats{};
    return;
  }
  int width = 0, height = 0;
  backend->BeginFrame(width, height);
  frameW = width;
  frameH = height;
  Screen::Set(width, height);
  stats = RenderStats{};

  Scan(world);
  static const RenderSettings defaults;
  const RenderSettings& s = settings ? *settings : defaults;
  Color tint = s.skybox.GetColor("_Tint");
  packet.skyZenith = s.skybox.GetColor("_SkyColor", RenderSettings::kSkyZenith) * tint;
  packet.skyHorizon = s.skybox.GetColor("_HorizonColor", RenderSettings::kSkyHorizon) * tint;
  packet.skyGround = s.skybox.GetColor("_GroundColor", RenderSettings::kSkyGround) * tint;
  packet.ambient = s.ambientLight;
  packet.fog = s.fog;
  packet.fogColor = s.fogColor;
  packet.fogStart = s.fogStartDistance;
  // Keeps the end beyond the start so the fog range does not become zero or negative: start 30 and
  // end 10 give an end of 30.001.
  packet.fogEnd = std::max(s.fogEndDistance, s.fogStartDistance + 1e-3f);

  packet.hasLight = false;
  packet.lightColor = Color::Black();
  if (light) {
    packet.hasLight = true;
    packet.lightDirection = light->GetTransform().Forward().Normalized();
    Color c = light->color;
    packet.lightColor = {c.r * light->intensity, c.g * light->intensity, c.b * light->intensity, 1};
  }

  if (!cameras.empty()) GatherMeshes(world);
  for (Camera* cam : cameras) {
    ++stats.cameras;
    BuildView(world, *cam, width, height);
  }
  // Left open for AfterGui even when there is no camera, so overlays can still be drawn.
  frameOpen = true;
}

bool RenderSystem::ReadPixels(Texture& out, std::string* error) {
  // Only finished frames can be read. A read between Render and AfterGui ends the frame before its
  // overlays, and AfterGui then does nothing.
  PresentPending();
  if (frames == 0) {
    if (error) *error = "nothing has been rendered yet";
    return false;
  }
  return backend->ReadPixels(out, error);
}

bool RenderSystem::SaveScreenshot(const std::string& path, std::string* error) {
  auto endsWithPng = [](const std::string& p) {
    if (p.size() < 5) return false;
    std::string ext = p.substr(p.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
  };
  if (!endsWithPng(path) || path.find('\0') != std::string::npos) {
    if (error) *error = "screenshot path must end in .png";
    return false;
  }
  Texture image;
  if (!ReadPixels(image, error)) return false;
  return image.SavePng(path, error);
}

// One call for the sky, one per batch and one for all lines together: a skybox view with 3 batches
// and some lines counts 5.
void NullRenderBackend::DrawView(const ViewPacket& view, RenderStats& stats) {
  if (view.clear == CameraClearFlags::Skybox) ++stats.drawCalls;
  stats.drawCalls += static_cast<int>(view.batches.size());
  if (!view.lineVertices.empty()) ++stats.drawCalls;
}

}  // namespace vk
