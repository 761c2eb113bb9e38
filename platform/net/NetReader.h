#pragma once
// NetReader: reads the standard encoding (see NetWriter.h) from a byte range it does not own.
//
// Every read is bounds-checked. The first failure (truncated value, packed u32 longer than 5 bytes
// or above 32 bits, string length beyond the remaining bytes or above the limit, invalid UTF-8,
// non-finite float, bool other than 0/1) makes the reader "failed": that read and every later one
// return false, leave their output untouched and consume nothing. Callers parse a whole message and
// check Ok() (or each result) once, then drop the message as a unit.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"

namespace vk {

enum class ReadError : uint8_t {
  None = 0,
  Truncated,       // the value runs past the end of the message
  Overlong,        // packed u32 over 5 bytes, above 2^32-1, or not in its shortest form
  TooLarge,        // a length above the reader's limit
  BadUtf8,
  NotFinite,       // NaN or infinity where a float is read
  BadBool,         // a bool byte other than 0 or 1
  Invalid,         // a value the caller found out of range (SetFailed)
};

const char* ReadErrorName(ReadError e);

class NetReader {
 public:
  NetReader(const uint8_t* data, size_t size) : data(data), size(size) {}
  NetReader(std::string_view bytes)
      : data(reinterpret_cast<const uint8_t*>(bytes.data())), size(bytes.size()) {}

  bool ReadPackedUInt32(uint32_t& out);
  bool ReadPackedInt32(int32_t& out);
  // Fails on NaN and infinities: no network value may carry them.
  bool ReadFloat(float& out);
  bool ReadBool(bool& out);
  bool ReadByte(uint8_t& out);
  // Length-prefixed UTF-8; a length above MaxStringBytes() fails with TooLarge.
  bool ReadString(std::string& out);
  bool ReadVector2(Vector2& out);
  bool ReadVector3(Vector3& out);
  bool ReadQuaternion(Quaternion& out);
  bool ReadUInt16Fixed(uint16_t& out);
  bool ReadUInt32Fixed(uint32_t& out);
  bool ReadUInt64Fixed(uint64_t& out);
  // Packed length then raw bytes; `out` points into the reader's buffer.
  bool ReadBlob(const uint8_t*& out, size_t& length);
  bool ReadBytes(void* out, size_t n);
  bool Skip(size_t n);

  // Marks the message bad for a reason found by the caller (e.g. an out-of-range enum).
  void SetFailed(ReadError e = ReadError::Invalid) {
    if (error == ReadError::None) error = e;
  }
  bool Ok() const { return error == ReadError::None; }
  ReadError Error() const { return error; }
  size_t Position() const { return pos; }
  // The unread bytes (valid while the buffer lives).
  const uint8_t* Cursor() const { return data + pos; }
  size_t Remaining() const { return size - pos; }
  bool AtEnd() const { return pos == size; }
  // True when everything was read and nothing failed: the form a complete message must have.
  bool Finished() const { return Ok() && AtEnd(); }

  size_t MaxStringBytes() const { return maxString; }
  void SetMaxStringBytes(size_t n) { maxString = n; }

  static bool IsValidUtf8(const uint8_t* s, size_t n);

 private:
  bool Need(size_t n) {
    if (error != ReadError::None) return false;
    if (size - pos < n) {
      error = ReadError::Truncated;
      return false;
    }
    return true;
  }

  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  size_t maxString = 1u << 20;  // 1 MiB: above any message the layer accepts
  ReadError error = ReadError::None;
};

}  // namespace vk
