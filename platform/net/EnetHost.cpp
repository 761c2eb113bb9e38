/*
 * Wraps one ENet host, listening or connecting, and turns its events into TransportEvents for a
 * callback. A peer's id is kept in three places that must agree: the ENet peer's data field and
 * the peers and heard maps. Adopt fills them and Forget clears them, so a null data field marks a
 * peer this layer does not know or has dropped. The owner calls Service regularly; it receives,
 * sends, detects lost peers and folds the traffic counters. ENet itself is started and stopped by
 * a process-wide count that each host holds one share of.
 */
#include "platform/net/EnetHost.h"

#include <algorithm>

#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/log/Log.h"

namespace vk {

namespace {
// enet_initialize once per process, for as long as any host lives.
std::mutex gInitMutex;
int gInitCount = 0;

// Each successful call needs one ReleaseEnet. A failed start leaves the count at 0, so the next
// call tries again.
bool AcquireEnet() {
  std::lock_guard<std::mutex> lock(gInitMutex);
  if (gInitCount == 0 && enet_initialize() != 0) return false;
  ++gInitCount;
  return true;
}

void ReleaseEnet() {
  std::lock_guard<std::mutex> lock(gInitMutex);
  if (--gInitCount == 0) enet_deinitialize();
}

// The id is the pointer value itself, not something it points to. Null data reads as 0, which is
// why ids start at 1.
PeerId IdOf(ENetPeer* p) { return static_cast<PeerId>(reinterpret_cast<uintptr_t>(p->data)); }

// Steady time, so a change of the system clock cannot fake or hide a silence.
uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// With the default settings the transport accepts 4 MiB, so a 2 MiB packet is reassembled and then
// reported as TooLarge.
void ApplyLimits(ENetHost* h, const EnetHostSettings& s) {
  // The transport reassembles up to the waiting-data cap; Service reports what passes our own limit.
  h->maximumPacketSize = std::max(s.maximumPacketSize, s.maximumWaitingData);
  h->maximumWaitingData = s.maximumWaitingData;
}
}  // namespace

// Holds ENet only for the lookup, so it works with no host alive. On failure out keeps its old
// value.
bool ResolveIpv4(const std::string& address, uint32_t& out) {
  if (!AcquireEnet()) return false;
  ENetAddress a{};
  bool ok = !address.empty() && enet_address_set_host(&a, address.c_str()) == 0;
  ReleaseEnet();
  if (ok) out = a.host;
  return ok;
}

EnetHost::~EnetHost() {
  if (host) {
    // The host's socket must be closed before ENet may be shut down. Destroying the host tells the
    // peers nothing; call DisconnectAll first for a goodbye.
    enet_host_destroy(host);
    ReleaseEnet();
  }
}

std::unique_ptr<EnetHost> EnetHost::Listen(const std::string& bindAddress, uint16_t port,
                                           const EnetHostSettings& settings, std::string* error) {
  if (!AcquireEnet()) {
    if (error) *error = "ENet could not be initialised";
    return nullptr;
  }
  ENetAddress addr{};
  addr.host = ENET_HOST_ANY;
  addr.port = port;
  if (!bindAddress.empty() && enet_address_set_host(&addr, bindAddress.c_str()) != 0) {
    // No EnetHost exists yet to give the share back, so each early return does it by hand. Once
    // out->host is set, the destructor does.
    ReleaseEnet();
    if (error) *error = "cannot resolve bind address '" + bindAddress + "'";
    return nullptr;
  }
  // Three channels, and no bandwidth limit in either direction.
  ENetHost* h = enet_host_create(&addr, settings.maxPeers, 3, 0, 0);
  if (!h) {
    ReleaseEnet();
    if (error) *error = "cannot bind UDP port " + std::to_string(port);
    return nullptr;
  }
  ApplyLimits(h, settings);
  // Zero must not be copied: ENet would compare against it and refuse every connection.
  if (settings.maxPeersPerAddress) h->duplicatePeers = settings.maxPeersPerAddress;
  std::unique_ptr<EnetHost> out(new EnetHost());
  out->host = h;
  out->packetLimit = settings.maximumPacketSize;
  return out;
}

// Returns once the attempt has started; success arrives later as Connected from Service, and a
// failed attempt as Disconnected.
std::unique_ptr<EnetHost> EnetHost::Connect(const std::string& address, uint16_t port, uint32_t connectData,
                                            const EnetHostSettings& settings, PeerId* serverPeer,
                                            std::string* error) {
  if (!AcquireEnet()) {
    if (error) *error = "ENet could not be initialised";
    return nullptr;
  }
  ENetAddress addr{};
  if (address.empty() || enet_address_set_host(&addr, address.c_str()) != 0) {
    ReleaseEnet();
    if (error) *error = "cannot resolve address '" + address + "'";
    return nullptr;
  }
  addr.port = port;
  ENetHost* h = enet_host_create(nullptr, 1, 3, 0, 0);
  if (!h) {
    ReleaseEnet();
    if (error) *error = "cannot create a UDP socket";
    return nullptr;
  }
  ApplyLimits(h, settings);
  std::unique_ptr<EnetHost> out(new EnetHost());
  out->host = h;
  out->packetLimit = settings.maximumPacketSize;
  ENetPeer* p = enet_host_connect(h, &addr, 3, connectData);
  if (!p) {
    if (error) *error = "cannot start connecting";
    // Destroying out closes the host and releases ENet, so there is no ReleaseEnet here.
    return nullptr;
  }
  // Adopted before the handshake so the caller has the id at once; Service finds it set and keeps
  // it. The default time-outs are still 0 at this point, so only SetTimeouts can change them for
  // this peer.
  PeerId id = out->Adopt(p);
  if (serverPeer) *serverPeer = id;
  return out;
}

// Asks the socket, so it gives the real port after a bind to port 0. Returns 0 on failure.
uint16_t EnetHost::Port() const {
  ENetAddress a{};
  if (enet_socket_get_address(host->socket, &a) != 0) return 0;
  return a.port;
}

PeerId EnetHost::Adopt(ENetPeer* p) {
  PeerId id = nextPeerId++;
  p->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
  peers[id] = p;
  if (timeoutLimit) enet_peer_timeout(p, timeoutLimit, timeoutMin, timeoutMax);
  // The silence is counted from now, even if the peer never answers. The 5000 stands in whenever
  // no minimum of our own was given.
  heard[id] = Heard{NowMs(), timeoutLimit && timeoutMin ? timeoutMin : 5000u};
  return id;
}

// ENet reuses its peer slots, so data must be nulled or the next connection in this slot would
// inherit the old id.
void EnetHost::Forget(ENetPeer* p) {
  PeerId id = IdOf(p);
  auto it = peers.find(id);
  if (it != peers.end() && it->second == p) {
    peers.erase(it);
    heard.erase(id);
  }
  p->data = nullptr;
}

ENetPeer* EnetHost::Find(PeerId id) const {
  auto it = peers.find(id);
  return it == peers.end() ? nullptr : it->second;
}

void EnetHost::Service(const std::function<void(const TransportEvent&)>& handler) {
  // Any datagram from a peer counts as hearing from it, acknowledgements and pings included (the
  // transport's own last-receive time only follows acknowledgements). Its byte count is cleared
  // once a second by the bandwidth throttle; a change either way is news.
  struct Noted {
    // Runs as Service returns, after the last handler call, so it visits only peers that are still
    // known.
    ~Noted() {
      for (auto& [id, p] : self.peers)
        if (auto h = self.heard.find(id); h != self.heard.end() && p->incomingDataTotal != h->second.incoming) {
          if (p->incomingDataTotal > h->second.incoming) h->second.lastMs = NowMs();
          h->second.incoming = p->incomingDataTotal;
        }
    }
    EnetHost& self;
  } noted{*this};
  if (retransmitCapMs)
    for (auto& [id, p] : peers) {
      // Below 1.25 round trips, packets would be resent before their acknowledgement could arrive.
      // With a cap of 200 ms, a 100 ms round trip gives max(200, 125) = 200, and a 400 ms one
      // gives 500.
      enet_uint32 cap = std::max<enet_uint32>(retransmitCapMs, p->roundTripTime + p->roundTripTime / 4);
      for (ENetListIterator it = enet_list_begin(&p->sentReliableCommands); it != enet_list_end(&p->sentReliableCommands);
           it = enet_list_next(it)) {
        // The list node is the first member of ENetOutgoingCommand, which is what makes this cast
        // valid.
        auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
        if (command->roundTripTimeout > cap) command->roundTripTimeout = cap;
      }
    }
  ENetEvent e;
  // Bounded: a flood cannot keep the main thread here forever; the rest waits for the next frame.
  for (int guard = 0; guard < 100000; ++guard) {
    // A time-out of 0 polls without waiting. An error ends the loop just as an empty queue does.
    int r = enet_host_service(host, &e, 0);
    if (r <= 0) break;
    TransportEvent ev;
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        // On a client the server already has its id from Connect; an incoming peer gets one here.
        PeerId id = e.peer->data ? IdOf(e.peer) : Adopt(e.peer);
        heard[id].lastMs = NowMs();
        ev.kind = TransportEvent::Kind::Connected;
        ev.peer = id;
        ev.data = e.data;
        ev.channels = e.peer->channelCount;
        handler(ev);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        if (!e.peer->data) break;  // a peer we already dropped
        ev.kind = TransportEvent::Kind::Disconnected;
        ev.peer = IdOf(e.peer);
        ev.data = e.data;
        // The transport reports a goodbye and a time-out alike; a time-out comes only after the peer
        // has been silent for about its minimum time-out.
        if (auto h = heard.find(ev.peer); h != heard.end())
          ev.timedOut = NowMs() - h->second.lastMs >= h->second.timeoutMinMs / 2;
        // Must follow the timedOut test, because it erases the heard entry. With a minimum of 5000
        // ms, a silence of 2500 ms or more counts as a time-out. The handler then finds the peer
        // already gone.
        Forget(e.peer);
        handler(ev);
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        if (e.peer->data) {
          heard[IdOf(e.peer)].lastMs = NowMs();
          ev.kind = e.packet->dataLength > packetLimit ? TransportEvent::Kind::TooLarge
                                                                      : TransportEvent::Kind::Received;
          ev.peer = IdOf(e.peer);
          ev.channel = e.channelID;
          ev.reliable = (e.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
          // An oversized packet is announced by its size alone.
          ev.bytes = ev.kind == TransportEvent::Kind::Received ? e.packet->data : nullptr;
          ev.size = e.packet->dataLength;
          handler(ev);
        }
        // The packet is ours to free, also when its peer was dropped and nothing was delivered.
        // The handler must copy bytes it wants to keep.
        enet_packet_destroy(e.packet);
        break;
      }
      default:
        break;
    }
  }
  AccumulateCounters();
}

bool EnetHost::Send(PeerId peer, uint8_t channel, const uint8_t* data, size_t size, Delivery delivery) {
  ENetPeer* p = Find(peer);
  // A peer being closed by Disconnect has left the connected state, so it takes no more packets.
  if (!p || p->state != ENET_PEER_STATE_CONNECTED || size > packetLimit) return false;
  enet_uint32 flags = delivery == Delivery::Reliable ? ENET_PACKET_FLAG_RELIABLE
                                                     : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
  ENetPacket* packet = enet_packet_create(data, size, flags);
  if (!packet) return false;
  if (enet_peer_send(p, channel, packet) != 0) {
    // ENet takes ownership only when the send succeeds.
    enet_packet_destroy(packet);
    return false;
  }
  return true;
}

void EnetHost::Flush() {
  enet_host_flush(host);
  AccumulateCounters();
}

// The peer stays known until its disconnect event comes through Service.
void EnetHost::Disconnect(PeerId peer, uint32_t reason) {
  if (ENetPeer* p = Find(peer)) enet_peer_disconnect_later(p, reason);
}

void EnetHost::DisconnectNow(PeerId peer, uint32_t reason) {
  if (ENetPeer* p = Find(peer)) {
    // Forgotten first, while data still holds the id; ENet raises no event for this kind of close.
    Forget(p);
    enet_peer_disconnect_now(p, reason);
  }
}

// Runs its own event loop without a handler: packets that arrive are discarded and no Disconnected
// events are delivered. With waitMs 0 the loop is skipped and the peers are reset straight away.
void EnetHost::DisconnectAll(uint32_t reason, uint32_t waitMs) {
  if (peers.empty()) return;
  for (auto& [id, p] : peers) enet_peer_disconnect_later(p, reason);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  ENetEvent e;
  while (!peers.empty() && std::chrono::steady_clock::now() < until) {
    int r = enet_host_service(host, &e, 1);
    if (r < 0) break;
    if (r == 0) continue;
    if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer->data) Forget(e.peer);
  }
  for (auto& [id, p] : peers) {
    // Peers that did not finish in time are cut off without further notice; their slots must not
    // keep an old id.
    p->data = nullptr;
    enet_peer_reset(p);
  }
  peers.clear();
  heard.clear();
  AccumulateCounters();
}

void EnetHost::SetTimeouts(PeerId peer, uint32_t limit, uint32_t minimumMs, uint32_t maximumMs) {
  if (ENetPeer* p = Find(peer)) {
    enet_peer_timeout(p, limit, minimumMs, maximumMs);
    // Service judges time-outs by this value: with 2000, a silence of 1000 ms is enough.
    if (minimumMs) heard[peer].timeoutMinMs = minimumMs;
  }
}

uint32_t EnetHost::SilentMs(PeerId peer) const {
  auto h = heard.find(peer);
  if (h == heard.end() || !Find(peer)) return 0;
  // lastMs moves only in Adopt and Service, so the result keeps growing between Service calls. It
  // is clamped rather than wrapped.
  return static_cast<uint32_t>(std::min<uint64_t>(NowMs() - h->second.lastMs, UINT32_MAX));
}

void EnetHost::SetPingInterval(PeerId peer, uint32_t ms) {
  if (ENetPeer* p = Find(peer)) enet_peer_ping_interval(p, ms);
}

// Only stored here; Adopt applies them. A limit of 0 makes it ignore the other two as well.
void EnetHost::SetDefaultTimeouts(uint32_t limit, uint32_t minimumMs, uint32_t maximumMs) {
  timeoutLimit = limit;
  timeoutMin = minimumMs;
  timeoutMax = maximumMs;
}

std::string EnetHost::PeerAddress(PeerId peer) const {
  ENetPeer* p = Find(peer);
  if (!p) return {};
  char buf[64] = {0};
  if (enet_address_get_host_ip(&p->address, buf, sizeof buf) != 0) return {};
  return std::string(buf) + ":" + std::to_string(p->address.port);
}

uint32_t EnetHost::PeerAddressHost(PeerId peer) const {
  ENetPeer* p = Find(peer);
  return p ? p->address.host : 0;
}

uint32_t EnetHost::RoundTripMs(PeerId peer) const {
  ENetPeer* p = Find(peer);
  return p ? p->roundTripTime : 0;
}

// ENet's own counters are 32-bit and meant to be reset by the user: fold them into ours.
void EnetHost::AccumulateCounters() const {
  sentBytes += host->totalSentData;
  receivedBytes += host->totalReceivedData;
  sentPackets += host->totalSentPackets;
  // Cleared right after being added, so no byte is counted twice.
  host->totalSentData = 0;
  host->totalReceivedData = 0;
  host->totalSentPackets = 0;
}

uint64_t EnetHost::TotalSentBytes() const {
  // Folds first, so the total includes traffic since the last Service or Flush.
  AccumulateCounters();
  return sentBytes;
}
uint64_t EnetHost::TotalReceivedBytes() const {
  AccumulateCounters();
  return receivedBytes;
}
uint64_t EnetHost::TotalSentPackets() const {
  AccumulateCounters();
  return sentPackets;
}

}  // namespace vk
