#pragma once
// What a character holds, carried from the machine that plays it to the host and every other peer,
// and the host's check of the shots made with it.
//
// The owning machine (the player's client; the host for its own player and for bots) publishes the
// item index in the hands and the rounds loaded in it whenever the item changes or the rounds go
// up (a reload): CmdSetHeldItem. The host accepts an index that names a holdable item of the item
// database (or -1, empty hands), clamps the rounds to the gun's magazine, and replicates the index
// in the synchronised HeldItem; every copy that does not own the character hangs the item's
// third-person model on the hand sticker, so the host knows the held weapon and other peers see
// and hear it fire.
//
// Shot check (host): a shot by item index passes only when the index is the held item, the gun is
// not fired faster than its FireRate (a burst allowance absorbs network jitter), and, for a gun that
// uses ammunition, the host's count of its loaded rounds is above 0 (each accepted shot takes one).
// Refusals are logged and counted; see docs/protocol.md.
//
// Wire contract: synchronised HeldItem (0x1, hook); command CmdSetHeldItem (1461902733).
#include <cstdint>

#include "platform/net/NetworkBehaviour.h"

namespace vk {

class CharacterSystem;
class FPSWeaponEquipment;

class CharacterHeldItem : public NetworkBehaviour {
  VK_COMPONENT(CharacterHeldItem, NetworkBehaviour)
 public:
  // Seconds of shots that may arrive early together (jitter), and the share of FireRate that the
  // host requires between shots on average (clocks of two machines drift a little).
  static constexpr float kBurstAllowance = 0.25f;
  static constexpr float kRateTolerance = 0.9f;

  int HeldItem = -1;  // item index in the hands as the host knows it; -1 = empty hands
  int knownAmmo = 0;  // host: rounds it believes are loaded in the held gun
  int refusedShots = 0;
  int acceptedShots = 0;

  static void Reflect(TypeBuilder<CharacterHeldItem>& t);
  static void ReflectNet(NetBuilder<CharacterHeldItem>& n);

  void OnCreate() override;
  void FrameUpdate() override;
  void OnStartClient() override;

  // Owner: sends the held item and loaded rounds when they changed (rounds only when they rose).
  void Publish();
  void CmdSetHeldItem(int itemIndex, int ammo);

  // Host: whether a shot by item index from this character may pass; counts it either way. Logs
  // the reason of a refusal.
  bool AcceptShot(int itemid);
  // The firearm a shot by this index fires: the database's template, or the character's bare hands
  // for -1; null for anything else.
  const FPSWeaponEquipment* WeaponOf(int itemid) const;

 private:
  void OnHeldItem(int index);
  void ShowHeld(int index);
  bool Refuse(int itemid, const char* reason);
  Ref<CharacterSystem> character;
  int sentItem = -2;  // -2: nothing sent yet
  int sentAmmo = -1;
  double shotClock = -1e9;  // host: virtual time the accepted shots have used up
  int shownItem = -1;
};

}  // namespace vk
