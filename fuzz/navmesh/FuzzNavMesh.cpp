// Fuzz target for the baked navigation mesh file: any bytes, sealed with the file's trailing digest
// so that the header and tile checks (not the digest) are what the input meets. Whatever the
// input, decoding must not crash; a file that decodes must load into Detour and answer queries.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshFile.h"
#include "platform/random/Random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vk;
  std::vector<unsigned char> bytes(data, data + size);
  uint64_t h = 1469598103934665603ull;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  bytes.resize(size + 8);
  std::memcpy(bytes.data() + size, &h, 8);
  NavMeshData out;
  if (!NavMeshFile::Decode(bytes, out, nullptr)) return 0;
  auto mesh = NavMesh::Create(out, nullptr);
  if (!mesh) return 0;
  std::vector<Vector3> corners;
  mesh->CalculatePath({-6, 0, 0}, {6, 0, 0}, corners);
  mesh->CalculatePath({-12, 0, -8}, {10, 0, 16}, corners);
  NavHit hit;
  mesh->SamplePosition({5, 0, 5}, 3.0f, hit);
  mesh->Raycast({-6, 0, 0}, {6, 0, 0}, hit);
  Random random(1);
  Vector3 p;
  mesh->RandomPointInRadius({-5, 0, 5}, 6.0f, random, p);
  return 0;
}
