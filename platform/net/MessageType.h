#pragma once
// Message types of the connection layer. Types are 16-bit; the layer's own types end at 47 so that
// the game's first messages (48 kick, 49 begin) sit immediately above them. docs/protocol.md gives
// every body.
#include <cstdint>

namespace vk {

namespace msg {
// Handshake.
inline constexpr uint16_t kHello = 1;          // client -> server
inline constexpr uint16_t kWelcome = 2;        // server -> client
inline constexpr uint16_t kReject = 3;         // server -> client, then disconnect
// Scenes and readiness.
inline constexpr uint16_t kSceneChange = 4;    // server -> client
inline constexpr uint16_t kReady = 5;          // client -> server
inline constexpr uint16_t kAddPlayer = 6;      // client -> server
inline constexpr uint16_t kRemovePlayer = 7;   // client -> server
// Objects.
inline constexpr uint16_t kSpawnStarted = 8;   // server -> client
inline constexpr uint16_t kSpawnFinished = 9;  // server -> client
inline constexpr uint16_t kSpawnAsset = 10;    // server -> client
inline constexpr uint16_t kSpawnScene = 11;    // server -> client
inline constexpr uint16_t kDestroy = 12;       // server -> client
inline constexpr uint16_t kOwner = 13;         // server -> client
inline constexpr uint16_t kUpdateVars = 14;    // server -> client
// Calls.
inline constexpr uint16_t kCommand = 15;       // client -> server
inline constexpr uint16_t kRpc = 16;           // server -> client
inline constexpr uint16_t kTargetRpc = 17;     // server -> client
// Lobby.
inline constexpr uint16_t kLobbyReady = 18;    // client -> server
// Liveness probe answered by the layer (round-trip measurement).
inline constexpr uint16_t kPing = 19;          // either way
inline constexpr uint16_t kPong = 20;          // either way

inline constexpr uint16_t kLastEngineType = 47;
inline constexpr uint16_t kFirstCustomType = 48;
}  // namespace msg

const char* MessageTypeName(uint16_t type);

// Why a connection was refused or closed; carried in ENet's disconnect data and in kReject.
enum class NetCloseReason : uint32_t {
  None = 0,
  Shutdown = 1,            // the other side stopped
  Kicked = 2,              // the server closed this connection on purpose
  Timeout = 3,             // no answer (connect or handshake)
  ServerFull = 4,
  VersionMismatch = 5,
  ClassTableMismatch = 6,  // the peers registered different networked classes or call ids
  TokenRequired = 7,       // a private/matchmade host needs a join token
  TokenInvalid = 8,        // bad signature, wrong match, expired or already used
  ProtocolViolation = 9,   // malformed or unexpected messages beyond the allowance
  HandshakeTimeout = 10,
  AddressInvalid = 11,     // the client could not resolve or reach the address
  Backoff = 12,            // refused for a while: handshakes from this address kept failing
};

const char* CloseReasonName(NetCloseReason r);

}  // namespace vk
