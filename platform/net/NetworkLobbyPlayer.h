#pragma once
// NetworkLobbyPlayer: a connection's row in the lobby. It carries the slot number and the
// ready-to-begin flag, replicated as its own state section (ahead of any variables of a derived
// class, which therefore number their dirty bits from 0x1):
//   full state: slot (packed u32), ready (bool)
//   update:     packed u32 1 then slot and ready when they changed, else packed u32 0
// Lobby rows are kept across scene loads while the session runs.
#include <cstdint>

#include "platform/net/NetworkBehaviour.h"

namespace vk {

class NetworkLobbyPlayer : public NetworkBehaviour {
  VK_COMPONENT(NetworkLobbyPlayer, NetworkBehaviour)
 public:
  uint32_t Slot() const { return slot; }
  bool ReadyToBegin() const { return readyToBegin; }

  // This client reports its row ready (or not) to the host.
  void SendReadyToBeginMessage();
  void SendNotReadyToBeginMessage();

  // --- hooks (clients, the host's local client included) ---
  virtual void OnClientEnterLobby() {}
  virtual void OnClientExitLobby() {}
  // The row's ready state changed.
  virtual void OnClientReady(bool readyState) {}

  // --- host ---
  void SetSlot(uint32_t value);
  void SetReadyToBegin(bool value);

  static void ReflectNet(NetBuilder<NetworkLobbyPlayer>& n) {
    n.CustomState(&NetworkLobbyPlayer::WriteLobbyState, &NetworkLobbyPlayer::ReadLobbyState);
  }

 private:
  friend class NetworkLobbyManager;
  void WriteLobbyState(NetWriter& w, bool initial) const;
  bool ReadLobbyState(NetReader& r, NetReadContext& ctx, bool initial);
  void SendReady(bool ready);

  uint32_t slot = 0;
  bool readyToBegin = false;
  int lobbyConnectionId = -1;  // host: the connection this row belongs to
  int lobbyControllerId = 0;
  bool inLobby = false;
};

}  // namespace vk
