/*
 * Keeps a lobby row's slot and ready flag and moves them between host and clients. A client's
 * request leaves through SendReady and changes nothing locally; on the host the setters change the
 * fields and mark the custom state dirty, WriteLobbyState puts them on the wire and ReadLobbyState
 * applies them at the other end. OnClientReady is raised from the read, or from SetReadyToBegin
 * itself where the host also plays.
 */
#include "platform/net/NetworkLobbyPlayer.h"

#include "platform/core/World.h"
#include "platform/net/NetworkSystem.h"

namespace vk {

void NetworkLobbyPlayer::SendReady(bool ready) {
  NetworkSystem* sys = System();
  if (!sys || !sys->ClientConnected()) {
    Log::Warning("SendReadyToBeginMessage: no client is connected");
    return;
  }
  if (!IsLocalPlayer() && !HasAuthority()) {
    Log::Warning("SendReadyToBeginMessage on a lobby player this client does not own");
    return;
  }
  sys->ClientSendLobbyReady(slot, ready);
}

void NetworkLobbyPlayer::SendReadyToBeginMessage() { SendReady(true); }
void NetworkLobbyPlayer::SendNotReadyToBeginMessage() { SendReady(false); }

void NetworkLobbyPlayer::SetSlot(uint32_t value) {
  if (slot == value) return;
  slot = value;
  SetCustomStateDirty();
}

void NetworkLobbyPlayer::SetReadyToBegin(bool value) {
  if (readyToBegin == value) return;
  readyToBegin = value;
  SetCustomStateDirty();
  // The host's own client shares this object: it hears the change here, not through an update.
  NetworkSystem* sys = System();
  if (sys && sys->HostHasLocalClient() && IsClient()) OnClientReady(value);
}

void NetworkLobbyPlayer::WriteLobbyState(NetWriter& w, bool initial) const {
  if (initial) {
    w.WritePackedUInt32(slot);
    w.WriteBool(readyToBegin);
    return;
  }
  if (!CustomStateDirty()) {
    w.WritePackedUInt32(0);
    return;
  }
  w.WritePackedUInt32(1);
  w.WritePackedUInt32(slot);
  w.WriteBool(readyToBegin);
}

bool NetworkLobbyPlayer::ReadLobbyState(NetReader& r, NetReadContext&, bool initial) {
  if (!initial) {
    uint32_t changed;
    if (!r.ReadPackedUInt32(changed) || changed > 1) return false;
    if (!changed) return true;
  }
  uint32_t s;
  bool ready;
  // Parsed into locals first, so a short message or a slot above 255 leaves the row as it was.
  if (!r.ReadPackedUInt32(s) || !r.ReadBool(ready) || s > 255) return false;
  bool readyChanged = ready != readyToBegin;
  slot = s;
  readyToBegin = ready;
  // The full state only sets the starting values, so it raises no hook.
  if (!initial && readyChanged) OnClientReady(ready);
  return true;
}

}  // namespace vk
