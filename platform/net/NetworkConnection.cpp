/*
 * Queues outgoing messages into one batch per channel and hands them over as packets when
 * TakePackets is called. Messages on the unreliable channel also leave a copy in `tails`, keyed by
 * stream, which TakePackets sends once more, reliably, after the stream goes quiet. RepeatsStream
 * keeps a separate record of each stream's last value, so a caller can skip what would only repeat
 * it. Handlers and player objects are plain lookups beside this send path.
 */
#include "platform/net/NetworkConnection.h"

#include <algorithm>

#include "platform/log/Log.h"
#include "platform/net/MessageType.h"
#include "platform/net/NetworkSystem.h"
#include "platform/net/PacketFraming.h"

namespace vk {

namespace {
constexpr size_t kMaxBody = 1u << 20;

// The size at which Append starts a new packet: 1200 bytes on the unreliable channel, 65536 on the
// others.
size_t BatchLimit(uint8_t channel) {
  return channel == static_cast<uint8_t>(NetChannel::Unreliable) ? NetworkConnection::kUnreliableBatchBytes
                                                                  : NetworkConnection::kReliableBatchBytes;
}
}  // namespace

uint32_t NetworkConnection::RoundTripMs() const {
  if (local) return 0;
  return system->ConnectionRoundTrip(*this);
}

bool NetworkConnection::Send(uint16_t type, const NetWriter& body, NetChannel channel) {
  return Send(type, body.Data(), body.Size(), channel);
}

bool NetworkConnection::Send(uint16_t type, const uint8_t* body, size_t size, NetChannel channel) {
  // The channel becomes an index into `batch`, so it is checked before anything is queued. A body
  // of exactly 1 MiB still passes.
  if (closing || size > kMaxBody || !IsValidChannel(static_cast<int>(channel))) return false;
  // Keys 0, 0 put all messages of one type sent this way on a single stream, so only the latest of
  // them gets a tail.
  if (channel == NetChannel::Unreliable) return SendStream(type, 0, 0, body, size);
  Append(static_cast<uint8_t>(channel), type, body, size);
  return true;
}

bool NetworkConnection::SendStream(uint16_t type, uint32_t keyA, uint32_t keyB, const uint8_t* body, size_t size) {
  if (closing || size > kMaxBody) return false;
  constexpr uint8_t ch = static_cast<uint8_t>(NetChannel::Unreliable);
  Append(ch, type, body, size);
  if (local) return true;  // the loopback loses nothing: no tail
  // Keep the stream's latest message for its reliable tail.
  TailEntry& tail = tails[std::make_tuple(type, keyA, keyB)];
  // A newer message replaces the older one: the tail holds one framed message per stream, and its
  // quiet time starts again.
  tail.framed.clear();
  AppendFramed(tail.framed, type, body, size);
  tail.lastSent = system->RealNow();
  return true;
}

bool NetworkConnection::RepeatsStream(uint16_t type, uint32_t keyA, uint32_t netId, const uint8_t* body, size_t size,
                                      uint64_t stamp) {
  StreamValue& v = streamValues[std::make_tuple(netId, type, keyA)];
  // The sizes are compared before std::equal, which reads `size` bytes from the stored body.
  if (v.stamp == stamp && v.body.size() == size && std::equal(body, body + size, v.body.begin())) return true;
  v.stamp = stamp;
  v.body.assign(body, body + size);
  return false;
}

void NetworkConnection::ForgetStreamsOf(uint32_t netId) {
  // The instance id leads the key, so an object's streams lie next to each other: for id 7 the
  // range runs from (7, 0, 0) up to, but not including, (8, 0, 0).
  streamValues.erase(streamValues.lower_bound(std::make_tuple(netId, uint16_t{0}, uint32_t{0})),
                     streamValues.lower_bound(std::make_tuple(netId + 1, uint16_t{0}, uint32_t{0})));
}

// Nothing enters the batch here, and each call restarts the quiet time, so a value that keeps
// being replaced goes out only after the calls pause.
void NetworkConnection::HoldStream(uint16_t type, uint32_t keyA, uint32_t keyB, const uint8_t* body, size_t size) {
  if (closing || local || size > kMaxBody) return;
  TailEntry& tail = tails[std::make_tuple(type, keyA, keyB)];
  tail.framed.clear();
  AppendFramed(tail.framed, type, body, size);
  tail.lastSent = system->RealNow();
}

void NetworkConnection::Append(uint8_t channel, uint16_t type, const uint8_t* body, size_t size) {
  std::vector<uint8_t>& b = batch[channel];
  size_t framed = FramedHeaderSize(size) + size;
  // The cut comes before the message is added, so messages are never split. With 1100 bytes
  // waiting on channel 1, a framed message of 150 would make 1250, so the 1100 leave as their own
  // packet. A message above the limit on its own gets a packet to itself.
  if (!b.empty() && b.size() + framed > BatchLimit(channel)) CutBatch(channel);
  AppendFramed(batch[channel], type, body, size);
  ++stats.messagesSent;
  stats.bytesSent += framed;
}

void NetworkConnection::CutBatch(uint8_t channel) {
  if (batch[channel].empty()) return;
  OutPacket p;
  p.channel = channel;
  p.reliable = channel != static_cast<uint8_t>(NetChannel::Unreliable);
  // The swap leaves the channel's batch empty, ready for the next message.
  p.bytes.swap(batch[channel]);
  packets.push_back(std::move(p));
}

void NetworkConnection::TakePackets(std::vector<OutPacket>& out, double now) {
  // Batches already cut for size stand earlier in `packets`, so the order within a channel is
  // kept.
  for (uint8_t c = 0; c < kChannelCount; ++c) CutBatch(c);
  for (OutPacket& p : packets) out.push_back(std::move(p));
  packets.clear();
  // Streams quiet for kTailDelay: their last message once more, reliably, batched together, on
  // channel 2: a reliable packet on channel 1 would hold back every later unreliable one there
  // until it is acknowledged, freezing all streams whenever it has to be resent.
  OutPacket tail;
  tail.channel = static_cast<uint8_t>(NetChannel::Large);
  tail.reliable = true;
  for (auto it = tails.begin(); it != tails.end();) {
    // With lastSent at 10.0, the tail stays at 10.2 and goes out at 10.25.
    if (now - it->second.lastSent >= kTailDelay) {
      if (!tail.bytes.empty() && tail.bytes.size() + it->second.framed.size() > kReliableBatchBytes) {
        out.push_back(std::move(tail));
        tail = OutPacket{static_cast<uint8_t>(NetChannel::Large), true, {}};
      }
      tail.bytes.insert(tail.bytes.end(), it->second.framed.begin(), it->second.framed.end());
      stats.bytesSent += it->second.framed.size();
      // Erasing the entry makes the tail go out once; the next SendStream or HoldStream on the
      // stream creates a new one.
      it = tails.erase(it);
    } else {
      ++it;
    }
  }
  if (!tail.bytes.empty()) out.push_back(std::move(tail));
}

bool NetworkConnection::RegisterHandler(uint16_t type, NetMessageHandler handler) {
  if (type < msg::kFirstCustomType) {
    Log::Error("Message type {} is reserved for the networking layer (custom types start at {})", type,
               msg::kFirstCustomType);
    return false;
  }
  // A second registration for the same type replaces the first.
  handlers[type] = std::move(handler);
  return true;
}

void NetworkConnection::UnregisterHandler(uint16_t type) { handlers.erase(type); }

void NetworkConnection::Disconnect() {
  if (serverSide)
    system->Disconnect(id, NetCloseReason::Kicked);
  else
    system->StopClient();
}

SceneObject* NetworkConnection::PlayerObject(int controllerId) const {
  if (controllerId < 0 || static_cast<size_t>(controllerId) >= players.size()) return nullptr;
  return players[controllerId].Get();
}

std::vector<SceneObject*> NetworkConnection::PlayerObjects() const {
  std::vector<SceneObject*> out;
  // Empty entries are skipped, so a position in the result is not a controller id.
  for (const Ref<SceneObject>& p : players)
    if (SceneObject* o = p.Get()) out.push_back(o);
  return out;
}

}  // namespace vk
