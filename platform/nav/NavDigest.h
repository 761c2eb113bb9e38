#pragma once
// FNV-1a, 64-bit: the digest the navigation bake keys its cache on and the mesh file ends with.
#include <cstddef>
#include <cstdint>

namespace vk {

struct NavDigest {
  uint64_t h = 1469598103934665603ull;

  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  template <typename T>
  void Value(const T& v) {
    Bytes(&v, sizeof v);
  }
};

}  // namespace vk
