#pragma once
// NetworkConnection: one end of a connection as the layer sees it: on the host, one per client
// (the host's own local client is connection 0); on a client, its connection to the server.
//
// Sending queues the message in a per-channel batch; the NetworkSystem sends the batches at the end
// of the frame (one packet per channel and frame in the common case; batches are cut at 1200 bytes
// on channel 1 so they never fragment, and at 64 KiB on the reliable channels).
//
// Channel 1 ("reliable tail"): a message on channel 1 belongs to a stream (a call on one object, or
// a custom message type). When a stream stays quiet for kTailDelay seconds after its last message,
// that last message is sent once more, reliably. Intermediate values may be lost; the final value
// of every stream always arrives.
//
// Pointers to connections are valid until the connection closes; keep an id across frames
// (NetworkSystem::FindConnection).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/net/NetChannel.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"

namespace vk {

class NetworkConnection;
class NetworkSystem;

struct NetConnectionStats {
  uint64_t messagesSent = 0;
  uint64_t bytesSent = 0;         // message bytes (framing included), before transport overhead
  uint64_t messagesReceived = 0;
  uint64_t bytesReceived = 0;
  uint64_t messagesDropped = 0;   // malformed, unexpected, unknown or unauthorised messages
  uint64_t staleMessages = 0;     // naming objects that no longer exist (races, not faults)
};

// A received custom message, valid during the handler call.
struct NetMessage {
  uint16_t type = 0;
  NetChannel channel = NetChannel::Reliable;
  NetworkConnection* connection = nullptr;
  NetReader* reader = nullptr;
};
using NetMessageHandler = std::function<void(NetMessage&)>;

// Leaky bucket of protocol faults: each fault adds its weight, the score drains by one per second;
// above the limit the connection is closed.
class ViolationMeter {
 public:
  explicit ViolationMeter(double limit = 10.0, double drainPerSecond = 1.0) : limit(limit), drain(drainPerSecond) {}
  // Returns true when the limit is exceeded.
  bool Add(double weight, double now) {
    score = std::max(0.0, score - (now - last) * drain);
    last = now;
    score += weight;
    return score > limit;
  }
  double Score() const { return score; }

 private:
  double limit, drain;
  double score = 0, last = 0;
};

class NetworkConnection {
 public:
  static constexpr size_t kUnreliableBatchBytes = 1200;
  static constexpr size_t kReliableBatchBytes = 64 * 1024;
  static constexpr double kTailDelay = 0.25;

  int Id() const { return id; }
  bool IsLocal() const { return local; }
  // True for a host's connection to a client, false for a client's connection to its server.
  bool IsServerSide() const { return serverSide; }
  const std::string& Address() const { return address; }
  bool IsReady() const { return ready; }
  bool IsConnected() const { return welcomed && !closing; }
  const NetConnectionStats& Stats() const { return stats; }
  uint32_t RoundTripMs() const;
  double ViolationScore() const { return violations.Score(); }
  // The join token this connection was admitted with (host side) or presents (client side).
  // A credential: never log it.
  const std::string& JoinToken() const { return joinToken; }

  // Queues a message (custom types are 48 and above). False when closed or the body is over 1 MiB.
  bool Send(uint16_t type, const NetWriter& body, NetChannel channel = NetChannel::Reliable);
  bool Send(uint16_t type, const uint8_t* body, size_t size, NetChannel channel = NetChannel::Reliable);
  // Handlers for custom message types arriving on this connection (refuses types below 48).
  bool RegisterHandler(uint16_t type, NetMessageHandler handler);
  void UnregisterHandler(uint16_t type);
  bool HasHandler(uint16_t type) const { return handlers.count(type) != 0; }
  // Closes the connection (a host kicks the client; a client leaves).
  void Disconnect();

  // The connection's player objects by controller id (null where none / destroyed).
  SceneObject* PlayerObject(int controllerId = 0) const;
  std::vector<SceneObject*> PlayerObjects() const;

  // Internal to the layer.
  struct OutPacket {
    uint8_t channel = 0;
    bool reliable = true;
    std::vector<uint8_t> bytes;
  };
  bool SendStream(uint16_t type, uint32_t keyA, uint32_t keyB, const uint8_t* body, size_t size);
  // Makes this the stream's latest value without sending it now: its reliable tail carries it
  // once the stream has been quiet for kTailDelay.
  void HoldStream(uint16_t type, uint32_t keyA, uint32_t keyB, const uint8_t* body, size_t size);
  // Whether a channel-1 message on the stream (type, keyA, instance id) would repeat the value this
  // connection last got or holds for the stream while the object's transform chain has not changed
  // since (`stamp`, Transform::WorldChangeStamp). False (and the value recorded as the stream's
  // latest) otherwise: the caller then sends or holds it.
  bool RepeatsStream(uint16_t type, uint32_t keyA, uint32_t netId, const uint8_t* body, size_t size, uint64_t stamp);
  // Forgets what the streams of an object carried (the object left, or is sent afresh).
  void ForgetStreamsOf(uint32_t netId);
  // Moves every finished batch, and every reliable tail that fell due, into `out`.
  void TakePackets(std::vector<OutPacket>& out, double now);

 private:
  friend class NetworkSystem;
  friend class NetConnectionTable;
  friend class NetworkTestHooks;
  NetworkConnection(NetworkSystem& system, int id, bool local, bool serverSide)
      : system(&system), id(id), local(local), serverSide(serverSide) {}
  void Append(uint8_t channel, uint16_t type, const uint8_t* body, size_t size);
  void CutBatch(uint8_t channel);

  struct TailEntry {
    std::vector<uint8_t> framed;
    double lastSent = 0;
  };

  NetworkSystem* system;
  int id;
  bool local;
  bool serverSide;
  std::string address;
  uint32_t peer = 0;  // transport peer id (remote connections)
  uint32_t addressHost = 0;  // IPv4 source address, network order (remote connections)
  bool welcomed = false;
  bool closing = false;
  uint32_t closeReason = 0;  // why this side closed it (NetCloseReason), 0 = it did not
  bool ready = false;
  double connectedAt = 0;
  std::string joinToken;  // the token a remote client joined with (host side), or presented (client side)
  std::vector<uint8_t> batch[3];
  std::vector<OutPacket> packets;  // cut batches, in order
  std::map<std::tuple<uint16_t, uint32_t, uint32_t>, TailEntry> tails;
  struct StreamValue {
    std::vector<uint8_t> body;
    uint64_t stamp = 0;
  };
  std::map<std::tuple<uint32_t, uint16_t, uint32_t>, StreamValue> streamValues;  // (instance id, type, key)
  std::unordered_map<uint16_t, NetMessageHandler> handlers;
  std::vector<Ref<SceneObject>> players;
  NetConnectionStats stats;
  ViolationMeter violations;
  int loggedFaults = 0;
};

}  // namespace vk
