/*
 * Generates vertices and indices for the stock shapes and for heightfield terrain, with noise and
 * sampling functions for the heights. Each builder fills a new mesh, passes its triangles through
 * Mesh::AddTriangle, which settles the winding from the vertex normals, and ends with Finish, so
 * normals must be in place before triangles are added. Get builds the default shapes together on
 * first use and hands out the same instances from then on. NoiseHeights can fill the grid that
 * Terrain turns into a mesh and SampleHeight reads.
 */
#include "platform/render/PrimitiveMesh.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <mutex>
#include <string>

#include "platform/math/Scalar.h"

namespace vk {

namespace {

using math::kPi;

MeshPtr Make(const char* name) {
  auto m = std::make_shared<Mesh>();
  m->name = name;
  return m;
}

// Rings of a sphere split at the equator, the upper half raised by `lift` and the lower half lowered
// by it: lift 0 is a sphere, lift > 0 a capsule whose straight part joins the two equator rings.
MeshPtr RoundShape(const char* name, float radius, float lift, int segments, int rings) {
  segments = std::max(segments, 3);
  // Rounds down to an even count so that one ring lies exactly on the equator, where the shape is
  // split: 15 becomes 14, and 1 becomes 2.
  rings = std::max(rings / 2 * 2, 2);
  auto m = Make(name);
  std::vector<int> rowStart;
  auto addRing = [&](int i, float yOffset) {
    rowStart.push_back(static_cast<int>(m->vertices.size()));
    float theta = kPi * i / rings;
    // The last column repeats the first position with u = 1 instead of 0, so the texture does not
    // run backwards across the seam.
    for (int j = 0; j <= segments; ++j) {
      float phi = 2 * kPi * j / segments;
      Vector3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      MeshVertex v;
      v.position = n * radius + Vector3{0, yOffset, 0};
      v.normal = n;
      v.uv = {static_cast<float>(j) / segments, 1.0f - static_cast<float>(i) / rings};
      m->AddVertex(v);
    }
  };
  for (int i = 0; i <= rings / 2; ++i) addRing(i, lift);
  // A capsule gets the equator ring twice, at +lift and -lift, and the strip between them is the
  // straight wall. A sphere would only gain zero-height triangles from it. With 16 rings that is
  // 18 rows against 17.
  if (lift > 0)
    for (int i = rings / 2; i <= rings; ++i) addRing(i, -lift);
  else
    for (int i = rings / 2 + 1; i <= rings; ++i) addRing(i, 0);
  for (size_t r = 0; r + 1 < rowStart.size(); ++r) {
    for (int j = 0; j < segments; ++j) {
      uint32_t a = rowStart[r] + j, b = a + 1;
      uint32_t c = rowStart[r + 1] + j, d = c + 1;
      // The vertices of a pole row all sit in practically one point, so one triangle of each quad
      // there has no area and is left out: a, b, c at the top and b, d, c at the bottom.
      bool topPole = r == 0, bottomPole = r + 2 == rowStart.size();
      if (!topPole) m->AddTriangle(a, b, c);
      if (!bottomPole) m->AddTriangle(b, d, c);
    }
  }
  m->Finish();
  return m;
}

// Small integer hash for the value noise (deterministic on every machine).
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x85ebca6bu;
  h ^= h >> 16;
  return h;
}

float Smooth(float t) { return t * t * (3 - 2 * t); }

float ValueNoise(float x, float y, uint32_t seed) {
  float fx = std::floor(x), fy = std::floor(y);
  // Goes through a signed integer because converting a negative float straight to unsigned is
  // undefined; the wrapped value still steps by one from cell to cell.
  auto ix = static_cast<uint32_t>(static_cast<int32_t>(fx)), iy = static_cast<uint32_t>(static_cast<int32_t>(fy));
  float tx = Smooth(x - fx), ty = Smooth(y - fy);
  // Keeps 24 bits, which a float holds exactly, so the quotient runs from 0 to 1 inclusive.
  auto v = [&](uint32_t dx, uint32_t dy) { return (Hash(ix + dx, iy + dy, seed) & 0xffffff) / float(0xffffff); };
  float a = math::LerpUnclamped(v(0, 0), v(1, 0), tx);
  float b = math::LerpUnclamped(v(0, 1), v(1, 1), tx);
  return math::LerpUnclamped(a, b, ty);
}

// Clamps to the end colours and blends in between. Reaching stop i means h is above stop i - 1, so
// the span between the two is never zero. With stops at 0 and 10, h = 4 gives t = 0.4.
Color TerrainColor(const std::vector<TerrainColorStop>& stops, float h) {
  if (stops.empty()) return Color::White();
  if (h <= stops.front().height) return stops.front().color;
  for (size_t i = 1; i < stops.size(); ++i)
    if (h <= stops[i].height) {
      float t = math::InverseLerp(stops[i - 1].height, stops[i].height, h);
      return Color::Lerp(stops[i - 1].color, stops[i].color, t);
    }
  return stops.back().color;
}

}  // namespace

bool PrimitiveMesh::ParseName(std::string_view name, PrimitiveType& out) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, PrimitiveType> names[] = {
      {"box", PrimitiveType::Box},           {"cube", PrimitiveType::Box},   {"sphere", PrimitiveType::Sphere},
      {"capsule", PrimitiveType::Capsule},   {"cylinder", PrimitiveType::Cylinder},
      {"plane", PrimitiveType::Plane},       {"quad", PrimitiveType::Quad}};
  for (auto& [n, t] : names)
    if (lower == n) {
      out = t;
      return true;
    }
  return false;
}

// With call_once, threads may ask at the same time: one builds and the others wait. The slots must
// follow the order of the PrimitiveType values, since the type is the index. Callers share the
// meshes, so changing one changes it everywhere.
MeshPtr PrimitiveMesh::Get(PrimitiveType type) {
  static std::once_flag once;
  static std::array<MeshPtr, 6> shapes;
  std::call_once(once, [] {
    shapes[0] = Box();
    shapes[1] = Sphere();
    shapes[2] = Capsule();
    shapes[3] = Cylinder();
    shapes[4] = Plane();
    shapes[5] = Quad();
  });
  return shapes[static_cast<size_t>(type)];
}

MeshPtr PrimitiveMesh::Get(std::string_view name) {
  PrimitiveType t;
  return ParseName(name, t) ? Get(t) : nullptr;
}

// Each face has four vertices of its own, 24 in all, because a corner needs a different normal on
// each of its three faces.
MeshPtr PrimitiveMesh::Box(Vector3 size) {
  auto m = Make("box");
  Vector3 h = size * 0.5f;
  const Vector3 axes[3] = {Vector3::Right(), Vector3::Up(), Vector3::Forward()};
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      Vector3 n = axes[axis] * static_cast<float>(sign);
      // The next two axes in cyclic order span the face. The corners turn the same way for both
      // signs, so AddTriangle flips the triangles of the negative faces.
      Vector3 u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
      Vector3 c = Vector3::Scale(n, h);
      Vector3 du = Vector3::Scale(u, h), dv = Vector3::Scale(v, h);
      uint32_t base = static_cast<uint32_t>(m->vertices.size());
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (auto& k : corners) {
        MeshVertex vert;
        vert.position = c + du * k[0] + dv * k[1];
        vert.normal = n;
        vert.uv = {(k[0] + 1) * 0.5f, (k[1] + 1) * 0.5f};
        m->AddVertex(vert);
      }
      m->AddTriangle(base, base + 1, base + 2);
      m->AddTriangle(base, base + 2, base + 3);
    }
  m->Finish();
  return m;
}

MeshPtr PrimitiveMesh::Sphere(float radius, int segments, int rings) {
  return RoundShape("sphere", radius, 0, segments, rings);
}

// The height includes both round ends: the defaults give a lift of 1 - 0.5 = 0.5 and a total of 2.
// A height below twice the radius ends as a plain sphere.
MeshPtr PrimitiveMesh::Capsule(float radius, float height, int segments, int rings) {
  return RoundShape("capsule", radius, std::max(0.0f, height * 0.5f - radius), segments, rings);
}

MeshPtr PrimitiveMesh::Cylinder(float radius, float height, int segments) {
  segments = std::max(segments, 3);
  auto m = Make("cylinder");
  float hy = height * 0.5f;
  // Side: two rings with horizontal normals.
  uint32_t side = 0;
  for (int ring = 0; ring < 2; ++ring)
    for (int j = 0; j <= segments; ++j) {
      float phi = 2 * kPi * j / segments;
      Vector3 n{std::cos(phi), 0, std::sin(phi)};
      MeshVertex v;
      v.position = n * radius + Vector3{0, ring == 0 ? hy : -hy, 0};
      v.normal = n;
      v.uv = {static_cast<float>(j) / segments, ring == 0 ? 1.0f : 0.0f};
      m->AddVertex(v);
    }
  for (int j = 0; j < segments; ++j) {
    uint32_t a = side + j, b = a + 1, c = a + segments + 1, d = c + 1;
    m->AddTriangle(a, b, c);
    m->AddTriangle(b, d, c);
  }
  // Caps.
  for (int cap = 0; cap < 2; ++cap) {
    float y = cap == 0 ? hy : -hy;
    Vector3 n{0, cap == 0 ? 1.0f : -1.0f, 0};
    MeshVertex centre;
    centre.position = {0, y, 0};
    centre.normal = n;
    centre.uv = {0.5f, 0.5f};
    uint32_t c = m->AddVertex(centre);
    // Caps get their own rim, as the side's vertices carry horizontal normals. The first rim point
    // is repeated at the end, so the fan below needs no wrap-around index.
    for (int j = 0; j <= segments; ++j) {
      float phi = 2 * kPi * j / segments;
      MeshVertex v;
      v.position = {std::cos(phi) * radius, y, std::sin(phi) * radius};
      v.normal = n;
      v.uv = {0.5f + 0.5f * std::cos(phi), 0.5f + 0.5f * std::sin(phi)};
      m->AddVertex(v);
    }
    for (int j = 0; j < segments; ++j) m->AddTriangle(c, c + 1 + j, c + 2 + j);
  }
  m->Finish();
  return m;
}

MeshPtr PrimitiveMesh::Plane(float size, int subdivisions) {
  subdivisions = std::max(subdivisions, 1);
  auto m = Make("plane");
  int n = subdivisions + 1;
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      MeshVertex v;
      float u = static_cast<float>(x) / subdivisions, w = static_cast<float>(z) / subdivisions;
      v.position = {(u - 0.5f) * size, 0, (w - 0.5f) * size};
      v.normal = Vector3::Up();
      v.uv = {u, w};
      m->AddVertex(v);
    }
  for (int z = 0; z < subdivisions; ++z)
    for (int x = 0; x < subdivisions; ++x) {
      // Row-major index: with 2 subdivisions n is 3, and cell (1, 1) has a = 4, b = 5, c = 7, d =
      // 8.
      uint32_t a = z * n + x, b = a + 1, c = a + n, d = c + 1;
      m->AddTriangle(a, b, c);
      m->AddTriangle(b, d, c);
    }
  m->Finish();
  return m;
}

MeshPtr PrimitiveMesh::Quad(float size) {
  auto m = Make("quad");
  float h = size * 0.5f;
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (auto& k : corners) {
    MeshVertex v;
    v.position = {k[0] * h, k[1] * h, 0};
    v.normal = Vector3::Back();
    v.uv = {(k[0] + 1) * 0.5f, (k[1] + 1) * 0.5f};
    m->AddVertex(v);
  }
  m->AddTriangle(0, 1, 2);
  m->AddTriangle(0, 2, 3);
  m->Finish();
  return m;
}

// Sums octaves, each half as strong and twice as fine as the one before, with its own seed. The
// grid uses the clamped resolution, so asking for less than 2 still returns 4 values.
std::vector<float> PrimitiveMesh::NoiseHeights(uint32_t seed, int resolution, int octaves, float frequency) {
  resolution = std::max(resolution, 2);
  octaves = math::Clamp(octaves, 1, 10);
  std::vector<float> h(static_cast<size_t>(resolution) * resolution);
  float total = 0;
  // The sum of the amplitudes used below; dividing by it brings the result back to 0..1. Four
  // octaves give 1 + 0.5 + 0.25 + 0.125 = 1.875.
  for (int o = 0; o < octaves; ++o) total += std::pow(0.5f, static_cast<float>(o));
  for (int z = 0; z < resolution; ++z)
    for (int x = 0; x < resolution; ++x) {
      float u = static_cast<float>(x) / (resolution - 1), v = static_cast<float>(z) / (resolution - 1);
      float sum = 0, amp = 1, f = frequency;
      for (int o = 0; o < octaves; ++o) {
        sum += ValueNoise(u * f, v * f, seed + o * 7919u) * amp;
        amp *= 0.5f;
        f *= 2;
      }
      h[static_cast<size_t>(z) * resolution + x] = sum / total;
    }
  return h;
}

float PrimitiveMesh::SampleHeight(const TerrainDesc& d, float x, float z) {
  int res = std::max(d.resolution, 2);
  if (d.heights.size() != static_cast<size_t>(res) * res || d.size <= 0) return 0;
  float cell = d.size / (res - 1);
  float fx = math::Clamp(x / cell, 0.0f, static_cast<float>(res - 1));
  float fz = math::Clamp(z / cell, 0.0f, static_cast<float>(res - 1));
  // The cell index stops at res - 2 so that the sample after it exists: at the far edge with 65
  // samples, fx = 64 gives x0 = 63 and tx = 1.
  int x0 = std::min(static_cast<int>(fx), res - 2), z0 = std::min(static_cast<int>(fz), res - 2);
  float tx = fx - x0, tz = fz - z0;
  auto at = [&](int ix, int iz) { return d.heights[static_cast<size_t>(iz) * res + ix]; };
  float a = math::LerpUnclamped(at(x0, z0), at(x0 + 1, z0), tx);
  float b = math::LerpUnclamped(at(x0, z0 + 1), at(x0 + 1, z0 + 1), tx);
  return math::LerpUnclamped(a, b, tz) * d.height;
}

MeshPtr PrimitiveMesh::Terrain(const TerrainDesc& d) {
  int res = math::Clamp(d.resolution, 2, 1025);
  auto m = Make("terrain");
  // The grid must match the clamped resolution exactly, otherwise the terrain is built flat.
  bool haveHeights = d.heights.size() == static_cast<size_t>(res) * res;
  float cell = d.size / (res - 1);
  auto pos = [&](int x, int z) {
    float h = haveHeights ? d.heights[static_cast<size_t>(z) * res + x] * d.height : 0.0f;
    return Vector3{x * cell, h, z * cell};
  };
  auto uv = [&](int x, int z) { return Vector2{static_cast<float>(x) / (res - 1), static_cast<float>(z) / (res - 1)}; };
  if (d.flatShaded) {
    // Triangles share no vertices here, since each has its own normal and colour: 65 samples a
    // side make 64 * 64 * 6 = 24576.
    m->vertices.reserve(static_cast<size_t>(res - 1) * (res - 1) * 6);
    auto tri = [&](int ax, int az, int bx, int bz, int cx, int cz) {
      Vector3 a = pos(ax, az), b = pos(bx, bz), c = pos(cx, cz);
      Vector3 n = Vector3::Cross(b - a, c - a).Normalized();
      // A heightfield has no overhangs, so up is the outside whatever order the corners came in;
      // AddTriangle then fits the winding to it.
      if (n.y < 0) n = -n;
      Color col = TerrainColor(d.colors, (a.y + b.y + c.y) / 3);
      uint32_t base = static_cast<uint32_t>(m->vertices.size());
      m->vertices.push_back({a, n, col, uv(ax, az)});
      m->vertices.push_back({b, n, col, uv(bx, bz)});
      m->vertices.push_back({c, n, col, uv(cx, cz)});
      m->AddTriangle(base, base + 1, base + 2);
    };
    for (int z = 0; z + 1 < res; ++z)
      for (int x = 0; x + 1 < res; ++x) {
        // Alternate the diagonal so the facets do not all lean one way.
        if ((x + z) % 2 == 0) {
          tri(x, z, x + 1, z, x, z + 1);
          tri(x + 1, z, x + 1, z + 1, x, z + 1);
        } else {
          tri(x, z, x + 1, z + 1, x, z + 1);
          tri(x, z, x + 1, z, x + 1, z + 1);
        }
      }
  } else {
    for (int z = 0; z < res; ++z)
      for (int x = 0; x < res; ++x) {
        // Takes the slope from the neighbours on both sides; at the border the clamped index makes
        // it one-sided. The differing spans do not matter, as only the direction of the cross
        // product is kept.
        Vector3 dx = pos(std::min(x + 1, res - 1), z) - pos(std::max(x - 1, 0), z);
        Vector3 dz = pos(x, std::min(z + 1, res - 1)) - pos(x, std::max(z - 1, 0));
        Vector3 n = Vector3::Cross(dz, dx).Normalized();
        if (n.y < 0) n = -n;
        Vector3 p = pos(x, z);
        m->vertices.push_back({p, n, TerrainColor(d.colors, p.y), uv(x, z)});
      }
    for (int z = 0; z + 1 < res; ++z)
      for (int x = 0; x + 1 < res; ++x) {
        uint32_t a = z * res + x, b = a + 1, c = a + res, e = c + 1;
        m->AddTriangle(a, b, c);
        m->AddTriangle(b, e, c);
      }
  }
  m->Finish();
  return m;
}

}  // namespace vk
