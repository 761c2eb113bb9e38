/*
 * Holds a server's connections in an ordered map that owns them, beside a second map from
 * transport peer to connection id. A connection is half-open until welcomed. Once closing is set,
 * Find and Open pass over it, though it stays in the map until Retire or RetireAll moves it to the
 * graveyard. Join tokens go through AdmitToken, which checks them against the key, match id and
 * spent nonces that RequireTokens sets up.
 */
#include "platform/net/NetConnectionTable.h"

namespace vk {

// The reference is taken before the move because the pointer is null afterwards, while the object
// itself stays put. The id must be set and unused: a second connection under it would destroy the
// first at once, bypassing the graveyard.
NetworkConnection& NetConnectionTable::Add(std::unique_ptr<NetworkConnection> connection) {
  NetworkConnection& ref = *connection;
  connections[ref.id] = std::move(connection);
  return ref;
}

NetworkConnection* NetConnectionTable::Find(int connectionId) const {
  auto it = connections.find(connectionId);
  return it == connections.end() || it->second->closing ? nullptr : it->second.get();
}

NetworkConnection* NetConnectionTable::FindAny(int connectionId) const {
  auto it = connections.find(connectionId);
  return it == connections.end() ? nullptr : it->second.get();
}

std::vector<NetworkConnection*> NetConnectionTable::Open() const {
  std::vector<NetworkConnection*> out;
  for (auto& [id, c] : connections)
    if (c->welcomed && !c->closing) out.push_back(c.get());
  return out;
}

int NetConnectionTable::OpenRemoteCount() const {
  int remote = 0;
  for (auto& [id, c] : connections)
    if (!c->local && c->welcomed && !c->closing) ++remote;
  return remote;
}

int NetConnectionTable::HalfOpenCount(uint32_t host, int* fromHost) const {
  int total = 0, mine = 0;
  for (auto& [id, c] : connections)
    if (!c->local && !c->welcomed) {
      ++total;
      mine += c->addressHost == host;
    }
  if (fromHost) *fromHost = mine;
  return total;
}

// The map runs by rising id, so the first half-open connection met for an address is its oldest.
// With id 3 from A and ids 4 and 6 from B, B holds two, so the result is 4 and *held is 2.
int NetConnectionTable::OldestHalfOpenOfBusiestAddress(int* held) const {
  std::unordered_map<uint32_t, std::pair<int, int>> byHost;  // host -> (count, oldest id)
  for (auto& [id, c] : connections)
    if (!c->local && !c->welcomed) {
      auto& e = byHost[c->addressHost];
      if (e.first++ == 0) e.second = id;  // ids grow with connection time
    }
  int best = -1, most = 0;
  for (auto& [host, e] : byHost)
    if (e.first > most) {
      most = e.first;
      best = e.second;
    }
  if (held) *held = most;
  return best;
}

// Returns ids instead of acting on them, so the caller can retire each one without disturbing this
// loop.
std::vector<int> NetConnectionTable::LateHandshakes(double now, double timeout) const {
  std::vector<int> late;
  for (auto& [id, c] : connections)
    if (!c->local && !c->welcomed && !c->closing && now - c->connectedAt > timeout) late.push_back(id);
  return late;
}

void NetConnectionTable::Retire(int connectionId) {
  auto it = connections.find(connectionId);
  if (it == connections.end()) return;
  // The peer has to be read before the move below empties the map's pointer.
  if (it->second->peer) peerToConnection.erase(it->second->peer);
  graveyard.push_back(std::move(it->second));
  connections.erase(it);
}

void NetConnectionTable::RetireAll() {
  for (auto& [id, c] : connections) c->closing = true;
  // Leaves null pointers in the map, so it must be cleared before any lookup.
  for (auto& [id, c] : connections) graveyard.push_back(std::move(c));
  connections.clear();
  peerToConnection.clear();
}

int NetConnectionTable::ConnectionOfPeer(PeerId peer) const {
  auto it = peerToConnection.find(peer);
  return it == peerToConnection.end() ? -1 : it->second;
}

int NetConnectionTable::UnbindPeer(PeerId peer) {
  auto it = peerToConnection.find(peer);
  if (it == peerToConnection.end()) return -1;
  int id = it->second;
  peerToConnection.erase(it);
  return id;
}

void NetConnectionTable::Bury(std::unique_ptr<NetworkConnection> connection) {
  if (connection) graveyard.push_back(std::move(connection));
}

void NetConnectionTable::RequireTokens(const MatchKey& key, uint64_t id) {
  tokenRequired = true;
  matchKey = key;
  matchId = id;
  usedNonces.clear();
}

void NetConnectionTable::ClearTokens() {
  tokenRequired = false;
  matchKey = MatchKey{};
  matchId = 0;
  usedNonces.clear();
}

NetCloseReason NetConnectionTable::AdmitToken(const std::string& token, uint64_t nowUnix, std::string* why) {
  if (!tokenRequired) return NetCloseReason::None;
  auto refuse = [why](NetCloseReason reason, const char* text) {
    if (why) *why = text;
    return reason;
  };
  if (token.empty()) return refuse(NetCloseReason::TokenRequired, "join token required");
  JoinTokenClaims claims;
  TokenCheck check = VerifyJoinToken(token, matchKey, matchId, nowUnix, &claims);
  if (check != TokenCheck::Ok) return refuse(NetCloseReason::TokenInvalid, TokenCheckName(check));
  std::string nonce = ToHex(claims.nonce.data(), claims.nonce.size());
  // The nonce is spent only after the token has verified, so rejected tokens take no room here;
  // emplace yields false when it is already present.
  if (!usedNonces.emplace(nonce, claims.expiresAt).second)
    return refuse(NetCloseReason::TokenInvalid, "join token already used");
  return NetCloseReason::None;
}

void NetConnectionTable::ExpireNonces(uint64_t nowUnix) {
  std::erase_if(usedNonces, [nowUnix](auto& p) { return p.second <= nowUnix; });
}

}  // namespace vk
