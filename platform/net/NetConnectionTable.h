#pragma once
// NetConnectionTable: a server's connections and what admitting them takes. Connections by id
// (the host's local connection is 0, remote ones count up from 1), the transport peer behind each
// remote one, the handshake deadline, the join-token check with its replay guard, and the
// graveyard: a connection closed while a dispatch runs lives until that dispatch has unwound.
// It only keeps records and answers questions; closing a connection, announcing it and sending
// are the NetworkSystem's work.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/EnetHost.h"
#include "platform/net/JoinToken.h"
#include "platform/net/MessageType.h"
#include "platform/net/NetworkConnection.h"

namespace vk {

class NetConnectionTable {
 public:
  using Map = std::map<int, std::unique_ptr<NetworkConnection>>;

  // ---- ids ----
  int AllocateId() { return nextId++; }
  void ResetIds() { nextId = 1; }

  // ---- connections ----
  NetworkConnection& Add(std::unique_ptr<NetworkConnection> connection);
  // An open connection (not closing), or null.
  NetworkConnection* Find(int connectionId) const;
  // Also a connection that is closing.
  NetworkConnection* FindAny(int connectionId) const;
  bool Has(int connectionId) const { return connections.count(connectionId) != 0; }
  // Every connection by id, closing ones included.
  const Map& All() const { return connections; }
  // Welcomed, not closing: the local one (id 0) first, then remote ones by id.
  std::vector<NetworkConnection*> Open() const;
  // Welcomed remote connections that are not closing (the ones maxConnections limits).
  int OpenRemoteCount() const;
  // Remote connections not welcomed (handshaking, or refused and leaving): overall, and from `host`.
  int HalfOpenCount(uint32_t host, int* fromHost) const;
  // The oldest half-open connection of the address holding the most of them (-1 when none), and
  // how many that address holds.
  int OldestHalfOpenOfBusiestAddress(int* held) const;
  // Remote connections that have not said Hello within `timeout` seconds of connecting.
  std::vector<int> LateHandshakes(double now, double timeout) const;
  // Moves the connection to the graveyard and forgets its peer.
  void Retire(int connectionId);
  // Marks every connection closing and moves them all to the graveyard.
  void RetireAll();

  // ---- transport peers ----
  void BindPeer(PeerId peer, int connectionId) { peerToConnection[peer] = connectionId; }
  // The connection id bound to `peer` (-1 when none); Unbind also forgets the binding.
  int ConnectionOfPeer(PeerId peer) const;
  int UnbindPeer(PeerId peer);

  // ---- graveyard ----
  void Bury(std::unique_ptr<NetworkConnection> connection);
  void EmptyGraveyard() { graveyard.clear(); }

  // ---- join tokens ----
  // From now on remote clients must present a token for `matchId` signed with `key`.
  void RequireTokens(const MatchKey& key, uint64_t matchId);
  void ClearTokens();
  bool TokensRequired() const { return tokenRequired; }
  // Checks a token from a Hello. None when admitted (its nonce is then spent until the token
  // expires); TokenRequired or TokenInvalid with the reason in *why otherwise.
  NetCloseReason AdmitToken(const std::string& token, uint64_t nowUnix, std::string* why);
  // Forgets spent nonces whose tokens have expired.
  void ExpireNonces(uint64_t nowUnix);

 private:
  Map connections;
  std::unordered_map<PeerId, int> peerToConnection;
  int nextId = 1;
  std::vector<std::unique_ptr<NetworkConnection>> graveyard;

  bool tokenRequired = false;
  MatchKey matchKey{};
  uint64_t matchId = 0;
  std::map<std::string, uint64_t> usedNonces;  // join-token nonces seen (hex) -> expiry
};

}  // namespace vk
