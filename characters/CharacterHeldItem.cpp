/*
 * Carries the held item from the owning machine to the host and on to the other copies, and
 * decides on the host which shots count. Publish compares the inventory with what it last saw and
 * sends CmdSetHeldItem, which validates the index, sets the host's round count and changes
 * HeldItem. That change reaches OnHeldItem, and ShowHeld then updates the hand sticker on copies
 * without authority. AcceptShot relies on the state left by the command, so a shot that arrives
 * before its item's command is refused.
 */
#include "characters/CharacterHeldItem.h"

#include <algorithm>

#include "characters/CharacterSystem.h"
#include "combat/FPSWeaponEquipment.h"
#include "core/Vornik.h"
#include "items/CharacterInventory.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "items/ItemSticker.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkConnection.h"

namespace vk {

void CharacterHeldItem::Reflect(TypeBuilder<CharacterHeldItem>& t) {
  t.Field("HeldItem", &CharacterHeldItem::HeldItem)
      .Field("knownAmmo", &CharacterHeldItem::knownAmmo)
      .Field("refusedShots", &CharacterHeldItem::refusedShots)
      .Field("acceptedShots", &CharacterHeldItem::acceptedShots);
}

void CharacterHeldItem::ReflectNet(NetBuilder<CharacterHeldItem>& n) {
  n.Var("HeldItem", &CharacterHeldItem::HeldItem, &CharacterHeldItem::OnHeldItem)
      .Command("CmdSetHeldItem", 1461902733, &CharacterHeldItem::CmdSetHeldItem);
}

void CharacterHeldItem::OnCreate() { character = Owner().GetComponent<CharacterSystem>(); }

void CharacterHeldItem::FrameUpdate() {
  if (HasAuthority() && IsClient()) Publish();
}

void CharacterHeldItem::OnStartClient() {
  // A late joiner's copy arrives with the state; the hook does not run for it.
  if (!HasAuthority()) ShowHeld(HeldItem);
}

void CharacterHeldItem::Publish() {
  CharacterSystem* c = character.Get();
  const CharacterInventory* inv = c ? c->inventory.Get() : nullptr;
  if (!inv || !HasAuthority()) return;
  const int held = inv->HeldItemIndex();
  int ammo = -1;
  // The equipment object may not yet match the held index. Until it does, ammo stays -1; once it
  // matches, the real count is higher than -1 and triggers a second command.
  if (const auto* gun = dynamic_cast<const FPSWeaponEquipment*>(inv->FPSEquipment.Get()); gun && gun->ItemIndex == held)
    ammo = gun->Ammo;
  if (held != sentItem || ammo > sentAmmo) {
    SendCommand(&CharacterHeldItem::CmdSetHeldItem, held, ammo);
    sentItem = held;
  }
  // Updated even when nothing was sent, so a rise is measured against the previous call. Firing
  // from 30 down to 5 sends nothing, yet a reload to 20 is still noticed.
  sentAmmo = ammo;
}

// Runs on the host with values chosen by the owner. A rejected index returns before anything
// changes, so the previous item and its rounds stay in force.
void CharacterHeldItem::CmdSetHeldItem(int itemIndex, int ammo) {
  if (itemIndex != -1) {
    ItemManager* db = Vornik::Of(*this).itemManager.Get();
    const ItemData* item = db ? db->GetItem(itemIndex) : nullptr;
    if (!item || !item->ItemFPS.IsSet()) {
      NetworkConnection* from = ConnectionToClient();
      Log::Warning("CmdSetHeldItem: item index {} cannot be held; ignored (connection {})", itemIndex,
                   from ? from->Id() : -1);
      return;
    }
  }
  const FPSWeaponEquipment* gun = WeaponOf(itemIndex);
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  // With a magazine of 30, a reported 500 becomes 30 and -1 becomes 0.
  knownAmmo = gun ? std::clamp(ammo, 0, std::max(0, gun->AmmoMax)) : 0;
  // A reload of the same item stops at knownAmmo; nothing is replicated.
  if (itemIndex != HeldItem) SetSyncVar(&CharacterHeldItem::HeldItem, itemIndex);
}

void CharacterHeldItem::OnHeldItem(int index) {
  HeldItem = index;
  if (!HasAuthority()) ShowHeld(index);
}

void CharacterHeldItem::ShowHeld(int index) {
  CharacterSystem* c = character.Get();
  CharacterInventory* inv = c ? c->inventory.Get() : nullptr;
  // The early returns here and below leave shownItem untouched, so a call made before the
  // inventory or hand sticker exists does not block a later one.
  if (!inv || index == shownItem) return;
  ItemSticker* hand = nullptr;
  for (ItemSticker* s : inv->Stickers())
    if (s->equipType == EquipType::PrimaryUse) hand = s;
  if (!hand) return;
  ItemManager* db = Vornik::Of(*this).itemManager.Get();
  const ItemData* item = db ? db->GetItem(index) : nullptr;
  shownItem = index;
  if (!item || !item->ItemEquip.IsSet()) {
    // Empty hands, or an item without a third-person model: nothing hangs there, but the host
    // still knows the index for its shot check.
    inv->RemoveSticker(hand);
    hand->ItemIndex = item ? index : -1;
    return;
  }
  inv->AttachSticker(hand, item->ItemEquip);
  hand->ItemIndex = index;
}

// Returns a shared template, not the gun in the character's hands, so it supplies limits such as
// AmmoMax and FireRate but not the current rounds.
const FPSWeaponEquipment* CharacterHeldItem::WeaponOf(int itemid) const {
  if (itemid == -1) {
    const CharacterSystem* c = character.Get();
    const CharacterInventory* inv = c ? c->inventory.Get() : nullptr;
    if (!inv || !inv->DefaultHand.IsSet()) return nullptr;
    SceneObject* proto = GetWorld().Content().Prototype(inv->DefaultHand.id);
    return proto ? proto->GetComponent<FPSWeaponEquipment>() : nullptr;
  }
  ItemManager* db = Vornik::Of(*this).itemManager.Get();
  return dynamic_cast<const FPSWeaponEquipment*>(db ? db->GetFPSitem(itemid) : nullptr);
}

bool CharacterHeldItem::Refuse(int itemid, const char* reason) {
  ++refusedShots;
  NetworkConnection* from = ConnectionToClient();
  Log::Warning("Shot refused (connection {}, item {}): {}; {} refused so far", from ? from->Id() : -1, itemid, reason,
               refusedShots);
  return false;
}

// Every check comes before the first change to the round count or clock, so a refused shot costs
// neither a round nor firing time.
bool CharacterHeldItem::AcceptShot(int itemid) {
  if (itemid != HeldItem) return Refuse(itemid, "not the item in the hands");
  const FPSWeaponEquipment* gun = WeaponOf(itemid);
  if (!gun) return Refuse(itemid, "not a weapon");
  const double now = GetWorld().Time().time;
  const double gap = std::max(0.0f, gun->FireRate) * kRateTolerance;
  // Each accepted shot uses up `gap` of a virtual clock that may lag real time by one gap and the
  // burst allowance: a shot may arrive up to the allowance early (shots bunch up in transit), but
  // shots never outpace the weapon over time.
  const double clock = std::max(shotClock, now - gap - kBurstAllowance);
  // With a FireRate of 0.1 the gap is 0.09. After a pause, at time 10, the clock starts at 9.66,
  // so three simultaneous shots move it to 9.75, 9.84 and 9.93; a fourth would need 10.02 and is
  // refused. The small margin absorbs rounding.
  if (clock + gap > now + 1e-6) return Refuse(itemid, "faster than the weapon fires");
  const bool usesRounds = gun->ItemUsed.IsSet() && !gun->InfinityAmmo;
  if (usesRounds && knownAmmo < 1) return Refuse(itemid, "no rounds loaded");
  if (usesRounds) --knownAmmo;
  shotClock = clock + gap;
  ++acceptedShots;
  return true;
}

}  // namespace vk
