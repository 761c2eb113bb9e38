/*
 * Turns message types and close reasons into short texts. Both functions return string literals,
 * so callers must not free the pointers and may keep them. Each function accepts values it has no
 * name for.
 */
#include "platform/net/MessageType.h"

namespace vk {

const char* MessageTypeName(uint16_t type) {
  switch (type) {
    case msg::kHello: return "Hello";
    case msg::kWelcome: return "Welcome";
    case msg::kReject: return "Reject";
    case msg::kSceneChange: return "SceneChange";
    case msg::kReady: return "Ready";
    case msg::kAddPlayer: return "AddPlayer";
    case msg::kRemovePlayer: return "RemovePlayer";
    case msg::kSpawnStarted: return "SpawnStarted";
    case msg::kSpawnFinished: return "SpawnFinished";
    case msg::kSpawnAsset: return "SpawnAsset";
    case msg::kSpawnScene: return "SpawnScene";
    case msg::kDestroy: return "Destroy";
    case msg::kOwner: return "Owner";
    case msg::kUpdateVars: return "UpdateVars";
    case msg::kCommand: return "Command";
    case msg::kRpc: return "Rpc";
    case msg::kTargetRpc: return "TargetRpc";
    case msg::kLobbyReady: return "LobbyReady";
    case msg::kPing: return "Ping";
    case msg::kPong: return "Pong";
    // Numbers without a case are split at kFirstCustomType: 48 and above give "custom", while 0
    // and the unused engine range 21..47 give "unknown".
    default: return type >= msg::kFirstCustomType ? "custom" : "unknown";
  }
}

const char* CloseReasonName(NetCloseReason r) {
  // There is no default case, so a compiler with switch warnings enabled can point out an
  // enumerator added without a text.
  switch (r) {
    case NetCloseReason::None: return "none";
    case NetCloseReason::Shutdown: return "shutdown";
    case NetCloseReason::Kicked: return "kicked";
    case NetCloseReason::Timeout: return "timeout";
    case NetCloseReason::ServerFull: return "server full";
    case NetCloseReason::VersionMismatch: return "protocol version mismatch";
    case NetCloseReason::ClassTableMismatch: return "networked class table mismatch";
    case NetCloseReason::TokenRequired: return "join token required";
    case NetCloseReason::TokenInvalid: return "join token invalid";
    case NetCloseReason::ProtocolViolation: return "protocol violation";
    case NetCloseReason::HandshakeTimeout: return "handshake timeout";
    case NetCloseReason::AddressInvalid: return "address invalid";
    case NetCloseReason::Backoff: return "refused for a while (failed handshakes)";
  }
  // Reached when the value matches no enumerator, for example 13 cast to NetCloseReason; an enum
  // with a fixed underlying type can hold such a number.
  return "unknown";
}

}  // namespace vk
