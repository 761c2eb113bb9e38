#pragma once
// EnetHost: one ENet host (a listening server or a connecting client) behind a small interface of
// our own. Peers are named by ids that are never reused while the host lives. Everything runs on
// the caller's thread; Service never blocks.
//
// Facts the layer relies on (measured, see docs/protocol.md "Transport"):
//  - an unreliable packet above the MTU would silently travel reliable: we always add
//    ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT to unreliable sends;
//  - a vanished peer is noticed after its timeout (SetTimeouts shortens it);
//  - IPv4 only; ENet neither encrypts nor authenticates.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct _ENetHost;  // NOLINT(bugprone-reserved-identifier): ENet's own names
struct _ENetPeer;  // NOLINT(bugprone-reserved-identifier)

namespace vk {

using PeerId = uint32_t;

struct TransportEvent {
  // TooLarge: the peer sent a packet above the host's maximumPacketSize (`size` bytes; no bytes).
  enum class Kind : uint8_t { Connected, Disconnected, Received, TooLarge };
  Kind kind = Kind::Received;
  PeerId peer = 0;
  uint8_t channel = 0;
  bool reliable = false;
  uint32_t data = 0;  // connect / disconnect data (our NetCloseReason on disconnect)
  const uint8_t* bytes = nullptr;  // valid during the callback only
  size_t size = 0;
  size_t channels = 0;  // on Connected: the channels the peer opened
  // On Disconnected: nothing had arrived from the peer for a while, so the transport gave it up
  // (rather than the peer saying goodbye, which also may carry data 0).
  bool timedOut = false;
};

struct EnetHostSettings {
  size_t maxPeers = 8;
  // Most peers the transport keeps from one source address, in any state (0 = no limit). Connection
  // attempts beyond it are ignored by the transport before they take a peer slot.
  size_t maxPeersPerAddress = 0;
  // Largest packet sent or accepted. 1 MiB + framing. A bigger incoming packet of up to
  // maximumWaitingData is still reassembled so that it can be reported (TooLarge) instead of
  // stalling the peer; one that claims more is dropped by the transport itself.
  size_t maximumPacketSize = (1u << 20) + 64;
  // Most bytes one peer may have waiting for reassembly or delivery.
  size_t maximumWaitingData = 4u << 20;
};

class EnetHost {
 public:
  ~EnetHost();
  EnetHost(const EnetHost&) = delete;
  EnetHost& operator=(const EnetHost&) = delete;

  // A server bound to bindAddress ("" = every interface) and port (0 = any free port).
  static std::unique_ptr<EnetHost> Listen(const std::string& bindAddress, uint16_t port,
                                          const EnetHostSettings& settings, std::string* error);
  // A client host that starts connecting to address:port; the server is peer `*serverPeer`.
  static std::unique_ptr<EnetHost> Connect(const std::string& address, uint16_t port, uint32_t connectData,
                                           const EnetHostSettings& settings, PeerId* serverPeer,
                                           std::string* error);

  // Port the socket is bound to.
  uint16_t Port() const;
  // Largest packet sent or accepted (EnetHostSettings::maximumPacketSize).
  size_t MaximumPacketSize() const { return packetLimit; }

  // Delivers every pending event to `handler`, then returns. Never blocks.
  void Service(const std::function<void(const TransportEvent&)>& handler);

  enum class Delivery : uint8_t { Reliable, Unreliable };
  // Queues a packet; false if the peer is unknown or ENet refused it (too large, not connected).
  bool Send(PeerId peer, uint8_t channel, const uint8_t* data, size_t size, Delivery delivery);
  // Pushes queued packets to the socket now.
  void Flush();
  // Graceful close: queued reliable packets go first, the peer sees `reason`.
  void Disconnect(PeerId peer, uint32_t reason);
  // Immediate close with a single notice to the peer; no Disconnected event for it.
  void DisconnectNow(PeerId peer, uint32_t reason);
  // Closes every peer gracefully, services for up to `waitMs` to let the notices out.
  void DisconnectAll(uint32_t reason, uint32_t waitMs);

  void SetTimeouts(PeerId peer, uint32_t limit, uint32_t minimumMs, uint32_t maximumMs);
  // Timeouts applied to every peer that connects from now on (0 = ENet's defaults).
  void SetDefaultTimeouts(uint32_t limit, uint32_t minimumMs, uint32_t maximumMs);

  bool HasPeer(PeerId peer) const { return peers.count(peer) != 0; }
  std::string PeerAddress(PeerId peer) const;  // "a.b.c.d:port"
  uint32_t PeerAddressHost(PeerId peer) const;
  uint32_t RoundTripMs(PeerId peer) const;
  // Milliseconds since any datagram (data, acknowledgement or ping) last came from the peer, by
  // the transport's clock as of the last Service; 0 for an unknown peer.
  uint32_t SilentMs(PeerId peer) const;
  // How often the transport pings a peer it has nothing else to send to (ENet: 500 ms).
  void SetPingInterval(PeerId peer, uint32_t ms);
  // Caps the transport's retransmission back-off: an unacknowledged reliable packet is resent at
  // least every max(ms, 1.25 round trips). ENet doubles the wait after every loss without
  // bound, so on a lossy network one packet lost a few times would hold its channel for tens of
  // seconds. 0 = ENet's own doubling.
  void SetRetransmitCap(uint32_t ms) { retransmitCapMs = ms; }

  // Every byte of every datagram sent / received by this host, protocol overhead included.
  uint64_t TotalSentBytes() const;
  uint64_t TotalReceivedBytes() const;
  uint64_t TotalSentPackets() const;

  _ENetHost* Raw() const { return host; }

 private:
  EnetHost() = default;
  _ENetPeer* Find(PeerId id) const;
  PeerId Adopt(_ENetPeer* peer);
  void Forget(_ENetPeer* peer);
  void AccumulateCounters() const;

  _ENetHost* host = nullptr;
  PeerId nextPeerId = 1;
  std::unordered_map<PeerId, _ENetPeer*> peers;
  // When each peer was last heard from (our own clock, milliseconds), and the minimum time-out it
  // runs with: a disconnect after a silence of half that is taken for a time-out.
  struct Heard {
    uint64_t lastMs = 0;
    uint32_t timeoutMinMs = 5000;  // ENet's default minimum
    uint32_t incoming = 0;         // the transport's byte count from the peer when last looked at
  };
  std::unordered_map<PeerId, Heard> heard;
  uint32_t timeoutLimit = 0, timeoutMin = 0, timeoutMax = 0;
  uint32_t retransmitCapMs = 0;
  size_t packetLimit = (1u << 20) + 64;  // EnetHostSettings::maximumPacketSize
  mutable uint64_t sentBytes = 0, receivedBytes = 0, sentPackets = 0;
};

// Resolves a host name or dotted address to an IPv4 address in network order; false on failure.
bool ResolveIpv4(const std::string& address, uint32_t& out);

}  // namespace vk
