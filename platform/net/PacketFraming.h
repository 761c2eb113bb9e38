#pragma once
// Framing of messages inside one ENet packet. A packet holds one or more messages, each
//   u16 type (little-endian) | packed u32 body length | body
// so a receiver can drop one bad message and keep the others, and a sender can batch the messages
// of one frame and channel into few packets (fewer datagrams, no socket-buffer bursts).
#include <cstdint>
#include <vector>

#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"

namespace vk {

// Bytes of framing in front of a body of `bodySize` bytes.
inline size_t FramedHeaderSize(size_t bodySize) {
  return 2 + NetWriter::PackedSize(static_cast<uint32_t>(bodySize));
}

inline void AppendFramed(std::vector<uint8_t>& packet, uint16_t type, const uint8_t* body, size_t size) {
  packet.push_back(static_cast<uint8_t>(type));
  packet.push_back(static_cast<uint8_t>(type >> 8));
  uint32_t n = static_cast<uint32_t>(size);
  while (n >= 0x80) {
    packet.push_back(static_cast<uint8_t>(n | 0x80));
    n >>= 7;
  }
  packet.push_back(static_cast<uint8_t>(n));
  if (size) packet.insert(packet.end(), body, body + size);
}

// Walks the messages of a received packet.
class PacketParser {
 public:
  PacketParser(const uint8_t* data, size_t size) : reader(data, size) {}

  // Next message; false at the end of the packet or when the framing is broken (then Broken()).
  bool Next(uint16_t& type, const uint8_t*& body, size_t& size) {
    if (reader.AtEnd() || !reader.Ok()) return false;
    brokenType = 0;
    uint16_t t;
    const uint8_t* b;
    size_t n;
    if (!reader.ReadUInt16Fixed(t)) return false;
    brokenType = t;
    if (!reader.ReadBlob(b, n)) return false;
    type = t;
    body = b;
    size = n;
    return true;
  }
  // The framing itself was damaged: the rest of the packet cannot be read.
  bool Broken() const { return !reader.Ok(); }
  // The type of the message whose framing broke (0 when not even its type could be read).
  uint16_t BrokenType() const { return Broken() ? brokenType : 0; }

 private:
  NetReader reader;
  uint16_t brokenType = 0;
};

}  // namespace vk
