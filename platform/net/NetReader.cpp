/*
 * Decodes primitive values from a byte buffer, advancing pos only when a value has been accepted.
 * A failing read returns false and leaves its output untouched, with the cause kept in error.
 * Multi-byte numbers are little-endian, and strings and blobs carry a packed length in front.
 * Composite reads build on the simple ones and put pos back to their start if a later part fails.
 */
#include "platform/net/NetReader.h"

#include <cmath>
#include <cstring>

namespace vk {

const char* ReadErrorName(ReadError e) {
  switch (e) {
    case ReadError::None: return "none";
    case ReadError::Truncated: return "truncated";
    case ReadError::Overlong: return "overlong integer";
    case ReadError::TooLarge: return "length too large";
    case ReadError::BadUtf8: return "invalid UTF-8";
    case ReadError::NotFinite: return "non-finite float";
    case ReadError::BadBool: return "invalid bool";
    case ReadError::Invalid: return "invalid value";
  }
  return "unknown";
}

// Seven bits per byte, lowest group first, with the high bit set while more follow. The bytes AC
// 02 give 0x2C | (2 << 7) = 300. Work is done on a copy of pos, so a failure consumes nothing.
bool NetReader::ReadPackedUInt32(uint32_t& out) {
  // An earlier error makes this read fail too, so the first cause is not overwritten.
  if (error != ReadError::None) return false;
  uint32_t value = 0;
  size_t p = pos;
  for (int i = 0; i < 5; ++i) {
    if (p >= size) {
      error = ReadError::Truncated;
      return false;
    }
    uint8_t b = data[p++];
    // Four groups of 7 bits fill 28, leaving 4 for the last. The test also refuses a set
    // continuation bit, so no sixth byte is ever read.
    if (i == 4 && b > 0x0F) {  // the fifth group holds only the top 4 bits
      error = ReadError::Overlong;
      return false;
    }
    value |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
    // 80 00 would be a second way to write 0, whose only accepted form is the single byte 00.
    if (i > 0 && b == 0) {  // a padded form: each value has exactly one encoding
      error = ReadError::Overlong;
      return false;
    }
    if ((b & 0x80) == 0) {
      pos = p;
      out = value;
      return true;
    }
  }
  error = ReadError::Overlong;
  return false;
}

// The bits are reinterpreted without zigzag, so a negative number takes the full five bytes: -1
// arrives as FF FF FF FF 0F.
bool NetReader::ReadPackedInt32(int32_t& out) {
  uint32_t u;
  if (!ReadPackedUInt32(u)) return false;
  out = static_cast<int32_t>(u);
  return true;
}

bool NetReader::ReadUInt16Fixed(uint16_t& out) {
  if (!Need(2)) return false;
  out = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
  pos += 2;
  return true;
}

bool NetReader::ReadUInt32Fixed(uint32_t& out) {
  if (!Need(4)) return false;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data[pos + i]) << (8 * i);
  pos += 4;
  out = v;
  return true;
}

bool NetReader::ReadUInt64Fixed(uint64_t& out) {
  if (!Need(8)) return false;
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(data[pos + i]) << (8 * i);
  pos += 8;
  out = v;
  return true;
}

bool NetReader::ReadFloat(float& out) {
  if (!Need(4)) return false;
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(data[pos + i]) << (8 * i);
  float f;
  std::memcpy(&f, &u, 4);
  // NaN and infinity stop here, before they can spread through the arithmetic of whoever uses the
  // value.
  if (!std::isfinite(f)) {
    error = ReadError::NotFinite;
    return false;
  }
  pos += 4;
  out = f;
  return true;
}

bool NetReader::ReadBool(bool& out) {
  if (!Need(1)) return false;
  uint8_t b = data[pos];
  if (b > 1) {
    error = ReadError::BadBool;
    return false;
  }
  ++pos;
  out = b != 0;
  return true;
}

bool NetReader::ReadByte(uint8_t& out) {
  if (!Need(1)) return false;
  out = data[pos++];
  return true;
}

bool NetReader::ReadString(std::string& out) {
  size_t start = pos;
  uint32_t n;
  if (!ReadPackedUInt32(n)) return false;
  if (n > maxString) {
    pos = start;
    error = ReadError::TooLarge;
    return false;
  }
  // Written as a subtraction because pos + n could wrap where size_t is 32 bits. A length of 10
  // with 4 bytes left is refused as truncated, and pos returns to the length prefix.
  if (size - pos < n) {
    pos = start;
    error = ReadError::Truncated;
    return false;
  }
  if (!IsValidUtf8(data + pos, n)) {
    pos = start;
    error = ReadError::BadUtf8;
    return false;
  }
  out.assign(reinterpret_cast<const char*>(data + pos), n);
  pos += n;
  return true;
}

// Hands out a pointer into the reader's own buffer without copying, so it is valid only as long as
// that buffer. The maxString limit does not apply; the bytes left are the only bound.
bool NetReader::ReadBlob(const uint8_t*& out, size_t& length) {
  size_t start = pos;
  uint32_t n;
  if (!ReadPackedUInt32(n)) return false;
  if (size - pos < n) {
    pos = start;
    error = ReadError::Truncated;
    return false;
  }
  out = data + pos;
  length = n;
  pos += n;
  return true;
}

bool NetReader::ReadVector2(Vector2& out) {
  size_t start = pos;
  Vector2 v;
  if (ReadFloat(v.x) && ReadFloat(v.y)) {
    out = v;
    return true;
  }
  pos = start;
  return false;
}

// Components are read into a local, so a bad z neither leaves out half-written nor keeps x and y
// consumed. The error stays set.
bool NetReader::ReadVector3(Vector3& out) {
  size_t start = pos;
  Vector3 v;
  if (ReadFloat(v.x) && ReadFloat(v.y) && ReadFloat(v.z)) {
    out = v;
    return true;
  }
  pos = start;
  return false;
}

bool NetReader::ReadQuaternion(Quaternion& out) {
  size_t start = pos;
  Quaternion q;
  if (ReadFloat(q.x) && ReadFloat(q.y) && ReadFloat(q.z) && ReadFloat(q.w)) {
    out = q;
    return true;
  }
  pos = start;
  return false;
}

bool NetReader::ReadBytes(void* out, size_t n) {
  if (!Need(n)) return false;
  // memcpy must not be given a null pointer even for zero bytes, hence the guard.
  if (n) std::memcpy(out, data + pos, n);
  pos += n;
  return true;
}

bool NetReader::Skip(size_t n) {
  if (!Need(n)) return false;
  pos += n;
  return true;
}

// Well-formed UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing above U+10FFFF.
bool NetReader::IsValidUtf8(const uint8_t* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      // A continuation byte with no lead before it, or a lead of F8 and above.
      return false;
    }
    // The sequence must end inside the string; this check keeps the loop below from reading past
    // n.
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      uint8_t cc = s[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Catches values that fit a shorter form: C0 AF decodes to 0x2F, which needs only one byte,
    // while E2 82 AC gives 0x20AC and passes.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace vk
