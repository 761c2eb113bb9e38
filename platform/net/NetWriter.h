#pragma once
// NetWriter: appends values in the layer's standard encoding to a growing byte buffer.
//
// Encoding (docs/protocol.md, "Value encoding"):
//   packed u32   LEB128: 7 bits per byte, least significant group first, high bit = "more follows";
//                1..5 bytes. Signed 32-bit values travel as their two's-complement bit pattern,
//                so -1 takes 5 bytes.
//   float        4 bytes, IEEE-754 binary32, little-endian.
//   bool         1 byte, 0 or 1.
//   string       packed u32 byte length, then that many bytes of UTF-8 (no terminator).
//   Vector2/3    2 / 3 floats (x, y[, z]).
//   Quaternion   4 floats (x, y, z, w).
//   u16 / u32 / u64 fixed  little-endian, used by the framing and the handshake only.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"

namespace vk {

class NetWriter {
 public:
  NetWriter() = default;
  explicit NetWriter(size_t reserve) { bytes.reserve(reserve); }

  void WritePackedUInt32(uint32_t v) {
    while (v >= 0x80) {
      bytes.push_back(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    bytes.push_back(static_cast<uint8_t>(v));
  }
  // Signed values keep their 32-bit pattern (negatives take 5 bytes).
  void WritePackedInt32(int32_t v) { WritePackedUInt32(static_cast<uint32_t>(v)); }
  // A non-finite float is written as it is but marks the writer (HasNonFinite): every reader
  // refuses such a message, so a sender must drop it instead of sending it.
  void WriteFloat(float v) {
    if (!std::isfinite(v)) nonFinite = true;
    uint32_t u;
    std::memcpy(&u, &v, 4);
    WriteUInt32Fixed(u);
  }
  void WriteBool(bool v) { bytes.push_back(v ? 1 : 0); }
  void WriteByte(uint8_t v) { bytes.push_back(v); }
  void WriteString(std::string_view s) {
    WritePackedUInt32(static_cast<uint32_t>(s.size()));
    WriteBytes(s.data(), s.size());
  }
  void WriteVector2(const Vector2& v) {
    WriteFloat(v.x);
    WriteFloat(v.y);
  }
  void WriteVector3(const Vector3& v) {
    WriteFloat(v.x);
    WriteFloat(v.y);
    WriteFloat(v.z);
  }
  void WriteQuaternion(const Quaternion& q) {
    WriteFloat(q.x);
    WriteFloat(q.y);
    WriteFloat(q.z);
    WriteFloat(q.w);
  }
  void WriteUInt16Fixed(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void WriteUInt32Fixed(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void WriteUInt64Fixed(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Packed length followed by the raw bytes.
  void WriteBlob(const uint8_t* data, size_t size) {
    WritePackedUInt32(static_cast<uint32_t>(size));
    WriteBytes(data, size);
  }
  void WriteBytes(const void* data, size_t size) {
    if (size == 0) return;
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }

  const std::vector<uint8_t>& Bytes() const { return bytes; }
  std::vector<uint8_t>& MutableBytes() { return bytes; }
  const uint8_t* Data() const { return bytes.data(); }
  size_t Size() const { return bytes.size(); }
  void Clear() {
    bytes.clear();
    nonFinite = false;
  }
  bool HasNonFinite() const { return nonFinite; }

  // Bytes a packed u32 of this value takes.
  static constexpr size_t PackedSize(uint32_t v) {
    size_t n = 1;
    while (v >= 0x80) {
      v >>= 7;
      ++n;
    }
    return n;
  }

 private:
  std::vector<uint8_t> bytes;
  bool nonFinite = false;
};

}  // namespace vk
